#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need, when some are missing.
set -euo pipefail

paquets=(
    build-essential cmake ninja-build pkg-config clang-format
    libwebkit2gtk-4.1-dev nlohmann-json3-dev libexpected-dev libasio-dev
    libbrotli-dev libsodium-dev libxxhash-dev libicu-dev libpng-dev
    libcurl4-openssl-dev libzip-dev
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth openbox xdotool x11-utils wmctrl imagemagick rsync xdg-utils desktop-file-utils
    python3 python3-gi gir1.2-gtk-3.0 openssl minisign clang libclang-rt-14-dev llvm
)

manquants=()
for paquet in "${paquets[@]}"; do
    dpkg-query -W -f='${Status}' "$paquet" 2>/dev/null | grep -q "install ok installed" || manquants+=("$paquet")
done

if ((${#manquants[@]})); then
    echo "Installing: ${manquants[*]}"
    sudo_=""
    [ "$(id -u)" -ne 0 ] && sudo_="sudo"
    $sudo_ apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_ apt-get install -y -qq --no-install-recommends "${manquants[@]}" >/dev/null
fi
