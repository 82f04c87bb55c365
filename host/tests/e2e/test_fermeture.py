"""Closing the window ends the program once the web view has written out the page's storage, and
no sooner or later: not held by commands still unanswered, nor by a page stuck in a script."""
import json
import os
import time
import unittest

import harnais
from bureau import Bureau
from harnais import GestionnaireFenetres, Hote, attendre, fermer, message

# The host waits at most this long for the web view's processes at the end.
BORNE_NETTOYAGE = 5.0


def processus_du_bureau(maison):
    """Processes started with this home: the program and its web view's processes."""
    trouves = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/environ", "rb") as f:
                if f"HOME={maison}".encode() in f.read().split(b"\0"):
                    trouves.append(int(pid))
        except OSError:
            continue
    return trouves


def fermer_et_mesurer(hote, fenetre):
    """Closes the window; (exit code, seconds from the close to the end of the process)."""
    debut = time.monotonic()
    fermer(fenetre)
    code = hote.processus.wait(timeout=20 * harnais.LENTEUR)
    return code, time.monotonic() - debut


class Fermeture(unittest.TestCase):
    def verifier_fin(self, bureau, code, duree, quoi):
        print(f"\nclose to exit, {quoi}: {duree * 1000:.0f} ms")
        self.assertEqual(code, 0)
        # Waiting out the whole bound means something other than the storage held the end.
        self.assertLess(duree, BORNE_NETTOYAGE - 1, quoi)
        attendre(lambda: not processus_du_bureau(bureau.maison), delai=2,
                 quoi="the web view's processes to be gone with the program")

    def test_des_verifications_sans_reponse_ne_retiennent_pas_la_fin(self):
        with harnais.point_muet() as point, Bureau() as bureau, GestionnaireFenetres():
            env = harnais.sans_proxy(bureau.env)
            with Hote("--maj-point", point, programme=harnais.ESSAI, env=env) as hote:
                fenetre = harnais.ouvrir_scenario(hote, "fermeture_en_vol")
                hote.attendre_ligne("CONSOLE LOG EN VOL")
                code, duree = fermer_et_mesurer(hote, fenetre)
            self.verifier_fin(bureau, code, duree, "two update checks in flight")

    def test_une_page_bloquee_dans_un_script_garde_son_ecriture_et_ne_retient_pas_la_fin(self):
        with Bureau() as bureau, GestionnaireFenetres():
            with Hote(programme=harnais.ESSAI, env=bureau.env) as hote:
                fenetre = harnais.ouvrir_scenario(hote, "fermeture_occupee")
                ecrit = json.loads(message(hote, "STOCKAGE ECRIT "))
                hote.attendre_ligne("CONSOLE LOG OCCUPEE")
                time.sleep(0.3)
                code, duree = fermer_et_mesurer(hote, fenetre)
            self.verifier_fin(bureau, code, duree, "page stuck in a script")
            with Hote(programme=harnais.ESSAI, env=bureau.env) as hote:
                fenetre = harnais.ouvrir_scenario(hote, "stockage_essai")
                self.assertEqual(json.loads(message(hote, "STOCKAGE LU ")), ecrit)
                code, duree = fermer_et_mesurer(hote, fenetre)
            self.verifier_fin(bureau, code, duree, "idle page")


if __name__ == "__main__":
    harnais.principal()
