#!/usr/bin/env python3
"""Measures how long the program takes to end once its window is closed: with an idle page, with
update checks that a silent server never answers, and with a page stuck in a script. The three
cases take turns, so each sees the same machine.

    xvfb-run -a -s "-screen 0 1920x1080x24" python3 bench/fermeture/mesurer_fermeture.py build-e2e [rounds]
"""
import os
import statistics
import sys
import time

racine = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(racine, "host", "tests", "e2e"))
import harnais  # noqa: E402
from bureau import Bureau  # noqa: E402

build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(racine, "build-e2e")
tours = int(sys.argv[2]) if len(sys.argv) > 2 else 10
programme = os.path.join(build, "host", "tests", "e2e", "velmar_essai")
CAS = {"page au repos": None, "deux verifications en vol": ("fermeture_en_vol", "EN VOL"),
       "page bloquee dans un script": ("fermeture_occupee", "OCCUPEE")}


def fermer(env, point, cas):
    with harnais.Hote("--maj-point", point, programme=programme, env=env) as hote:
        if cas is None:
            hote.attendre_ligne("CONSOLE LOG PRET")
            fenetre = hote.fenetre()
        else:
            fenetre = harnais.ouvrir_scenario(hote, cas[0])
            hote.attendre_ligne("CONSOLE LOG " + cas[1])
        time.sleep(0.3)
        debut = time.monotonic()
        harnais.fermer(fenetre)
        if hote.processus.wait(timeout=30) != 0:
            raise SystemExit("the program did not end with 0")
        return (time.monotonic() - debut) * 1000


mesures = {nom: [] for nom in CAS}
with harnais.point_muet(64) as point, Bureau() as bureau, harnais.GestionnaireFenetres():
    env = harnais.sans_proxy(bureau.env)
    for _ in range(tours):
        for nom, cas in CAS.items():
            mesures[nom].append(fermer(env, point, cas))
for nom, valeurs in mesures.items():
    print(f"close to exit, {nom:28} median {statistics.median(valeurs):6.0f} ms, "
          f"max {max(valeurs):6.0f} ms over {len(valeurs)} closes")
