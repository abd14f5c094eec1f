#!/usr/bin/env bash
# Runs each benchmark once, briefly; fails only when one of them cannot run.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
probe="" launcher="" url_bench=""
while [ $# -gt 0 ]; do
    case "$1" in
        --startup-probe) probe="$2"; shift 2 ;;
        --launcher) launcher="$2"; shift 2 ;;
        --url-bench) url_bench="$2"; shift 2 ;;
        *) echo "usage: $0 --startup-probe PATH --launcher PATH [--url-bench PATH]" >&2; exit 2 ;;
    esac
done

python3 "$here/startup.py" --smoke --probe "$probe" --binary "$launcher"
if [ -n "$url_bench" ]; then
    "$url_bench" --benchmark_min_time=0.01
else
    echo "url_bench was not built; skipped"
fi
