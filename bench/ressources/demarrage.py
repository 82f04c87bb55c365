#!/usr/bin/env python3
"""Start-up: time from exec to the page's first script, for the host and for a minimal WebKitGTK
program serving the same page from memory, run alternately in one go; prints the medians and
their ratio (goal: at most 1.1).

The host must be a test build whose asset table is the benchmark page and whose web view writes
the console to stdout:
    cmake -S . -B build-demarrage -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMAR_TEST_CONSOLE=ON \\
        -DVELMAR_FRONTEND_DIR=$PWD/bench/ressources/demarrage/page
    cmake --build build-demarrage --target velmar webkit_minimal
    xvfb-run -a python3 bench/ressources/demarrage.py build-demarrage/host/velmar \\
        build-demarrage/bench/ressources/webkit_minimal bench/ressources/demarrage/page
"""
import os
import select
import shlex
import signal
import statistics
import subprocess
import sys
import time


def premier_script(commande, delai=30.0):
    # Under a pseudo-terminal, so the web process writes each console line at once.
    debut = time.monotonic()
    processus = subprocess.Popen(["script", "-qfec", " ".join(shlex.quote(c) for c in commande), "/dev/null"],
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                 start_new_session=True)
    tampon = b""
    try:
        while time.monotonic() - debut < delai:
            pret, _, _ = select.select([processus.stdout], [], [], 0.05)
            if pret:
                morceau = os.read(processus.stdout.fileno(), 65536)
                if not morceau:
                    break
                tampon += morceau
                if b"PREMIER-SCRIPT" in tampon:
                    return time.monotonic() - debut
        raise RuntimeError(f"no first script from {commande[0]}: {tampon[-400:]!r}")
    finally:
        # The whole group: the program under the terminal and its web processes.
        os.killpg(processus.pid, signal.SIGKILL)
        processus.wait()


def principal():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    hote, minimal, page = sys.argv[1:]
    tours = int(os.environ.get("TOURS", "10"))
    premier_script([hote])  # warm the caches of both
    premier_script([minimal, page])
    mesures = {"host": [], "minimal": []}
    for _ in range(tours):
        mesures["host"].append(premier_script([hote]))
        mesures["minimal"].append(premier_script([minimal, page]))
        time.sleep(0.3)
    h = statistics.median(mesures["host"]) * 1000
    m = statistics.median(mesures["minimal"]) * 1000
    print(f"exec to first script, median of {tours}: host {h:.0f} ms, minimal WebKitGTK {m:.0f} ms "
          f"-> ratio {h / m:.3f} (goal <= 1.1)")


if __name__ == "__main__":
    principal()
