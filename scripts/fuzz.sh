#!/usr/bin/env bash
# Builds one fuzz target with clang, libFuzzer, ASan and UBSan, and runs it on its seed corpus.
#   scripts/fuzz.sh <name> [seconds] [libFuzzer options...]    e.g. scripts/fuzz.sh ressources 600
# Targets that run a JavaScript engine (valeurs_pont, evenements) go faster with -detect_leaks=0:
# the engine's own collector makes every input look like a leak worth a full scan.
set -euo pipefail
racine="$(cd "$(dirname "$0")/.." && pwd)"
nom="$1"; duree="${2:-60}"
build="${VELMAR_BUILD_FUZZ:-$racine/build-fuzz}"
CC=clang CXX=clang++ cmake -S "$racine" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELMAR_FUZZ=ON -DVELMAR_SANITIZE=ON -DVELMAR_BENCH=OFF >/dev/null
cmake --build "$build" --target "${nom}_fuzzer"
travail="$build/corpus-$nom"
mkdir -p "$travail"
cp -n "$racine/host/tests/fuzz/corpus/$nom/"* "$travail/" 2>/dev/null || true
"$build/host/tests/${nom}_fuzzer" -max_total_time="$duree" -timeout=10 -rss_limit_mb=4096 "${@:3}" "$travail"
