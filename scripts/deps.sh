#!/usr/bin/env bash
# Installs the Debian packages that are missing for: run (build and open the launcher) or
# test (build and run every test suite). Installs nothing that is already there.
set -euo pipefail

run_packages=(
    cmake ninja-build g++ pkg-config
    libwebkit2gtk-4.1-dev libgtk-3-dev libbrotli-dev libicu-dev
    libgtest-dev libgmock-dev
    fonts-dejavu-core fonts-noto-color-emoji
)
test_packages=(
    nlohmann-json3-dev libcairo2-dev zlib1g-dev
    xvfb openbox xdotool x11-utils wmctrl imagemagick python3
    chromium
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64
    openssl iproute2 util-linux ca-certificates
    libbenchmark-dev libcurl4-openssl-dev libx11-dev libxext-dev dbus-daemon
)

case "${1:-}" in
    run) wanted=("${run_packages[@]}") ;;
    test) wanted=("${run_packages[@]}" "${test_packages[@]}") ;;
    *) echo "usage: $0 run|test" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
# Node.js and npm drive the page tests; any Node.js 18 or newer serves.
if [ "$1" = test ] && ! command -v npm >/dev/null 2>&1; then
    missing+=(nodejs npm)
fi

if [ ${#missing[@]} -gt 0 ]; then
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends \
        "${missing[@]}"
fi
