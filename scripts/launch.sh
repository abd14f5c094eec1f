#!/usr/bin/env bash
# Installs what is missing, builds the launcher and opens it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh run
cmake --preset default
cmake --build --preset default --target tavupos-demo
exec build/default/src/tavupos-demo
