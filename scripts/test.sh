#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test

cmake --preset default -DTAVU_WERROR=ON
cmake --build --preset default
if [ -f tests/page/package-lock.json ]; then
    (cd tests/page && npm ci --no-audit --no-fund --loglevel=error)
fi
ctest --preset default
