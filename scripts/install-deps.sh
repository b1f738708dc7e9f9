#!/usr/bin/env bash
# Installs the Debian packages the engine and its tests need; only what is missing.
set -euo pipefail
pkgs=(build-essential cmake ccache ninja-build lld pkg-config git
      liblua5.1-0-dev zlib1g-dev libcurl4-openssl-dev libssl-dev libyajl-dev
      libspeex-dev libvorbis-dev libboost-dev libsdl2-dev
      libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth
      xfonts-base # X core fonts: SDL's X11 message box draws with them, and without them shows nothing
      libgl1-mesa-dri libglx-mesa0 # Mesa's llvmpipe and its GLX provider: the picture tests draw with them
      clang libclang-rt-14-dev) # the tests' clang build (ThreadSanitizer) and the self-containment check
missing=()
for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
