"""The program's life cycle around the page's web storage: closing at once, restarting, moving the
program file. Each run starts on the same home, as a user's next session does."""
import json
import os
import shutil
import signal
import unittest

import harnais
from bureau import Bureau
from harnais import GestionnaireFenetres, Hote, attendre, fermer, message, xdotool


def session(bureau, programme=None, arguments=()):
    """One run of the test program: reads the value the previous run left, writes a new one and
    closes the window at once. Returns (read, written)."""
    with Hote(*arguments, programme=programme or harnais.ESSAI, env=bureau.env) as hote:
        fenetre = harnais.ouvrir_scenario(hote, "stockage_essai")
        lu = json.loads(message(hote, "STOCKAGE LU "))
        ecrit = json.loads(message(hote, "STOCKAGE ECRIT "))
        fermer(fenetre)
        assert hote.attendre_fin() == 0
    return lu, ecrit


class StockageWeb(unittest.TestCase):
    def test_fermer_aussitot_apres_une_ecriture_la_garde(self):
        # The write and the close are a few milliseconds apart: a flush left to chance shows here.
        with Bureau() as bureau, GestionnaireFenetres():
            _, precedent = session(bureau)
            for tour in range(7):
                lu, precedent_suivant = session(bureau)
                self.assertEqual(lu, precedent, f"run {tour + 2} lost the previous run's write")
                precedent = precedent_suivant

    def test_une_copie_renommee_du_programme_voit_le_meme_stockage(self):
        with Bureau() as bureau, GestionnaireFenetres():
            os.makedirs(os.path.join(bureau.racine, "ailleurs"))
            copie = os.path.join(bureau.racine, "ailleurs", "autre-nom")
            shutil.copy2(harnais.ESSAI, copie)
            _, ecrit = session(bureau)
            lu, ecrit_copie = session(bureau, programme=copie)
            self.assertEqual(lu, ecrit)
            lu, _ = session(bureau)
            self.assertEqual(lu, ecrit_copie)
            # Under the application's identifier in the XDG homes, not under the program's name.
            self.assertTrue(os.path.isdir(os.path.join(bureau.donnees, "com.velmar.app")))
            self.assertTrue(os.path.isdir(os.path.join(bureau.maison, ".cache", "com.velmar.app")))
            self.assertFalse(os.path.exists(os.path.join(bureau.donnees, "autre-nom")))

    def test_le_stockage_range_sous_le_nom_du_programme_est_repris(self):
        # Where earlier versions kept it: a folder named after the program file.
        with Bureau() as bureau, GestionnaireFenetres():
            _, ecrit = session(bureau)
            nom = os.path.basename(harnais.ESSAI)
            for base in (bureau.donnees, os.path.join(bureau.maison, ".cache")):
                os.rename(os.path.join(base, "com.velmar.app"), os.path.join(base, nom))
            lu, _ = session(bureau)
            self.assertEqual(lu, ecrit)
            self.assertFalse(os.path.exists(os.path.join(bureau.donnees, nom)))

    def test_une_relance_garde_l_ecriture_et_repete_les_arguments(self):
        # GTK's own options among them: neither run may read them.
        arguments = ["--display=:4321", "--class=Autre", "--name=autre", "deux mots"]
        with Bureau() as bureau, GestionnaireFenetres(), \
                Hote(*arguments, programme=harnais.ESSAI, env=bureau.env) as hote:
            nouveau = None
            try:
                harnais.ouvrir_scenario(hote, "stockage_relance")
                ecrit = json.loads(message(hote, "STOCKAGE ECRIT "))
                self.assertEqual(hote.attendre_fin(), 0)
                nouveau = attendre(lambda: harnais.processus_relance(bureau.maison, hote.processus.pid), quoi="the new process")
                with open(f"/proc/{nouveau}/cmdline", "rb") as f:
                    self.assertEqual(f.read().split(b"\0")[:-1], [a.encode() for a in [harnais.ESSAI, *arguments]])
                # The new process writes to the same output: its menu, then the read-back.
                hote.attendre_ligne("CONSOLE LOG PRET")
                fenetre = attendre(lambda: xdotool("search", "--onlyvisible", "--pid", str(nouveau), "--name",
                                                   "^Velmar$", verifier=False), quoi="the new window").split()[0]
                xdotool("windowactivate", "--sync", fenetre, verifier=False)
                xdotool("type", "--delay", "20", "stockage_essai")
                xdotool("key", "Return")
                self.assertEqual(json.loads(message(hote, "STOCKAGE LU ")), ecrit)
            finally:
                if nouveau:
                    os.kill(nouveau, signal.SIGKILL)


if __name__ == "__main__":
    harnais.principal()
