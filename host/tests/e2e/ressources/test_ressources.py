"""The asset scheme and its security policy in the real web view (WebKitGTK under X)."""
import os
import shlex
import unittest

import harnais
from harnais import Hote

VUE = os.environ["VELMAR_VUE"]
ORIGINE = "velmar://localhost"


def vue(*arguments):
    # The web process writes the page's console to the stdout it inherits, buffered in full
    # when that is a pipe: under a pseudo-terminal each line arrives as the page writes it.
    commande = " ".join(shlex.quote(a) for a in (VUE, *arguments))
    return Hote("-qfec", commande, "/dev/null", programme="script")


class SchemaRessources(unittest.TestCase):
    def test_politique_appliquee_routes_polices_et_images(self):
        with vue(ORIGINE + "/") as hote:
            hote.attendre_ligne("FIN", delai=60)
            resultats = [ligne.split("RESULTAT ", 1)[1] for ligne in hote.toutes if "RESULTAT " in ligne]
            self.assertGreaterEqual(len(resultats), 25, "\n".join(hote.toutes))
            echecs = [r for r in resultats if not r.endswith(" ok")]
            self.assertEqual(echecs, [], "\n".join(hote.toutes))
            # The refused script and fetch are reported by the web view itself.
            self.assertTrue(any("Refused to execute a script" in l for l in hote.toutes), "\n".join(hote.toutes))

    def test_chaque_route_charge_la_page(self):
        cas = {
            "": "Essai ressources",
            "/": "Essai ressources",
            "/factures": "Essai ressources",
            "/factures/12/modifier?onglet=2": "Essai ressources",
            "/INDEX.HTML": "Essai ressources",
            "/retour": "Opération enregistrée",
            "/retour/": "Opération enregistrée",
        }
        for chemin, titre in cas.items():
            with self.subTest(chemin), vue(ORIGINE + chemin) as hote:
                ligne = hote.attendre_ligne("PAGE ", delai=30)
                self.assertTrue(ligne.startswith("PAGE " + titre + " |"), ligne)

    def test_un_script_en_ligne_passe_quelles_que_soient_les_fins_de_ligne(self):
        # The parser turns CR LF and a lone CR into LF before the script runs and is hashed.
        for page, titre in (("/fins-crlf.html", "CRLF execute"), ("/fins-cr.html", "CR execute")):
            with self.subTest(page), vue(ORIGINE + page) as hote:
                ligne = hote.attendre_ligne("PAGE ", delai=30)
                self.assertTrue(ligne.startswith("PAGE " + titre + " |"), "\n".join(hote.toutes))
                self.assertFalse([l for l in hote.toutes if "Refused" in l], "\n".join(hote.toutes))

    def test_la_page_de_remplacement_demarre_sous_sa_politique(self):
        with vue("--dist", ORIGINE + "/") as hote:
            ligne = hote.attendre_ligne("PAGE ", delai=30)
            self.assertIn("Velmar", ligne)
            # Without the host's bridge the page says so; its boot net stayed quiet.
            self.assertIn("Pont de l’hôte : absent", ligne)
            self.assertNotIn("pas pu démarrer", ligne)
            self.assertFalse([l for l in hote.toutes if "Refused" in l or "CONSOLE JS ERROR" in l],
                             "\n".join(hote.toutes))
        with vue("--dist", ORIGINE + "/retour") as hote:
            self.assertIn("Opération enregistrée", hote.attendre_ligne("PAGE ", delai=30))


if __name__ == "__main__":
    unittest.main(verbosity=2)
