#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test suite: the Windows parts
# cross-compiled and run under Wine, then the launcher on Linux with its page and GUI tests.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
jobs=$(nproc)

cmake --preset windows -DTAVU_WERROR=ON
cmake --build --preset windows -j "$jobs"
ctest --preset windows

cmake --preset default -DTAVU_WERROR=ON
cmake --build --preset default -j "$jobs"
if [ -f tests/page/package-lock.json ]; then
    (cd tests/page && npm ci --no-audit --no-fund --loglevel=error)
fi
ctest --preset default
