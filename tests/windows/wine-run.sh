#!/bin/sh
# Runs a Windows program under Wine in a private prefix: wine-run.sh PREFIX PROGRAM [ARG]...
# "wine-run.sh PREFIX --init" only prepares the prefix. A fresh prefix takes several seconds to
# set up, so the first caller does it under a lock and the others wait for it.
set -eu

if [ $# -lt 2 ]; then
    echo "usage: $0 PREFIX PROGRAM [ARG]... | $0 PREFIX --init" >&2
    exit 2
fi
WINEPREFIX=$(realpath -m "$1")
shift
export WINEPREFIX
export WINEDEBUG=-all
# No Mono or Gecko installer prompts while the prefix is created, and never a real browser
# (rundll32 url.dll,FileProtocolHandler ends in winebrowser).
export WINEDLLOVERRIDES="mscoree,mshtml=;winebrowser.exe=d"
# Icons load without a display; with one, Wine would start its desktop on it.
unset DISPLAY WAYLAND_DISPLAY

mkdir -p "$(dirname "$WINEPREFIX")"
(
    flock 9
    if [ ! -f "$WINEPREFIX/.tavu-ready" ]; then
        wineboot -i >/dev/null 2>&1
        # wineboot returns before the prefix is written out; a later start would redo it.
        wineserver -w
        touch "$WINEPREFIX/.tavu-ready"
    fi
) 9>"$WINEPREFIX.lock"

if [ "$1" = "--init" ]; then
    exit 0
fi
exec wine "$@"
