#!/usr/bin/env python3
"""Measures the page bridge in the real web view, side by side in one run, and prints ratios.

    xvfb-run -a -s "-screen 0 1920x1080x24" python3 bench/pont/mesurer_pont.py build-e2e

Given two test builds, runs them alternately (five rounds unless a third argument says otherwise)
and prints each figure's median for both and their ratio, second build over first:

    xvfb-run -a -s "-screen 0 1920x1080x24" python3 bench/pont/mesurer_pont.py avant/build-e2e build-e2e
"""
import os
import statistics
import sys

racine = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(racine, "host", "tests", "e2e"))
import harnais  # noqa: E402


def programme_de(build):
    return os.path.join(build, "host", "tests", "e2e", "velmar_essai")


def mesurer(scenario, programme):
    valeurs = {}
    with harnais.GestionnaireFenetres(), harnais.Hote(programme=programme) as hote:
        hote.attendre_ligne("CONSOLE LOG PRET")
        fenetre = hote.fenetre()
        harnais.xdotool("windowactivate", "--sync", fenetre, verifier=False)
        harnais.xdotool("type", "--delay", "20", scenario)
        harnais.xdotool("key", "Return")
        while True:
            ligne = hote.attendre_ligne("CONSOLE LOG ", 300).split("CONSOLE LOG ", 1)[1]
            if ligne == "FIN":
                return valeurs
            if ligne.startswith("ECHEC"):
                raise SystemExit(ligne)
            _, nom, valeur = ligne.split(" ")
            valeurs[nom] = float(valeur)


def mesurer_tout(programme):
    m = mesurer("mesures", programme)
    m.update(mesurer("mesures_repli", programme))
    return m


def afficher(m):
    print(f"invoke round trip      {m['invoke_ms']:.3f} ms median, bare fetch {m['fetch_nu_ms']:.3f} ms: "
          f"ratio {m['invoke_ms'] / m['fetch_nu_ms']:.2f} (goal <= 1.15)")
    print(f"events delivered       {m['evenements_par_s']:.0f}/s (goal >= 30000)")
    print(f"channel, 1 MiB pieces  {m['canal_mo_par_s']:.0f} MB/s (goal >= 200)")
    print(f"1 MiB raw answer        {m['octets_1mo_requete_ms']:.1f} ms over the request transport")
    print(f"8 MiB raw answer        {m['octets_8mo_requete_ms']:.1f} ms over the request transport")
    print(f"1 MiB JSON answer      fallback {m['json_1mo_repli_ms']:.1f} ms, request {m['json_1mo_requete_ms']:.1f} ms: "
          f"ratio {m['json_1mo_repli_ms'] / m['json_1mo_requete_ms']:.2f} (goal <= 1.5)")


def comparer(premier, second, tours):
    series = ({}, {})
    for tour in range(tours):
        for serie, build in zip(series, (premier, second)):
            for nom, valeur in mesurer_tout(programme_de(build)).items():
                serie.setdefault(nom, []).append(valeur)
        print(f"round {tour + 1}: events/s {series[0]['evenements_par_s'][-1]:.0f} "
              f"vs {series[1]['evenements_par_s'][-1]:.0f}", flush=True)
    print(f"{'figure':24} {'first':>12} {'second':>12} {'second/first':>13}   (medians of {tours} rounds)")
    for nom in series[0]:
        a, b = statistics.median(series[0][nom]), statistics.median(series[1][nom])
        print(f"{nom:24} {a:12.3f} {b:12.3f} {b / a:13.2f}")


if __name__ == "__main__":
    builds = sys.argv[1:3] or [os.path.join(racine, "build-e2e")]
    if len(builds) == 1:
        afficher(mesurer_tout(programme_de(builds[0])))
    else:
        comparer(builds[0], builds[1], int(sys.argv[3]) if len(sys.argv) > 3 else 5)
