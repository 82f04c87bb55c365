#!/usr/bin/env bash
# Builds and runs every test: unit tests, fuzz seed replays and the end-to-end tests in the real
# web view (under Xvfb), then all of them again under ASan and UBSan.
set -euo pipefail
racine="$(cd "$(dirname "$0")/.." && pwd)"
"$racine/scripts/installer_dependances.sh"
coeurs=$(nproc)

construire() {  # dossier, options...
    local dossier="$1"; shift
    cmake -S "$racine" -B "$racine/$dossier" -G Ninja "$@" >/dev/null
    cmake --build "$racine/$dossier" -j "$coeurs"
}

# Tests of the shipped build, end-to-end start-up tests included.
construire build -DCMAKE_BUILD_TYPE=RelWithDebInfo
# A test build: the page's console goes to standard output and the asset table holds test pages.
construire build-e2e -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMAR_TEST_CONSOLE=ON \
    -DVELMAR_FRONTEND_DIR="$racine/host/tests/e2e/pages" -DVELMAR_BENCH=OFF
# Under ASan and UBSan, with the test pages too: the end-to-end tests drive the real program there.
construire build-asan -DCMAKE_BUILD_TYPE=Debug -DVELMAR_SANITIZE=ON -DVELMAR_BENCH=OFF \
    -DVELMAR_TEST_CONSOLE=ON -DVELMAR_FRONTEND_DIR="$racine/host/tests/e2e/pages"

export ASAN_OPTIONS=detect_leaks=0
ctest --test-dir "$racine/build" --output-on-failure -j "$coeurs" -L 'unitaire|fuzz'
xvfb-run -a -s "-screen 0 1920x1080x24" \
    ctest --test-dir "$racine/build" --output-on-failure -L e2e
xvfb-run -a -s "-screen 0 1920x1080x24" \
    ctest --test-dir "$racine/build-e2e" --output-on-failure -L e2e-pages
ctest --test-dir "$racine/build-asan" --output-on-failure -j "$coeurs" -L 'unitaire|fuzz'
VELMAR_E2E_LENTEUR=3 xvfb-run -a -s "-screen 0 1920x1080x24" \
    ctest --test-dir "$racine/build-asan" --output-on-failure -L 'e2e|e2e-pages'
