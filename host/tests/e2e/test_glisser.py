"""The host's drag-and-drop window events reach a page that listens, for a drag from another program."""
import json
import os
import subprocess
import tempfile
import time
import unittest
import urllib.parse

import harnais
from harnais import Hote, attendre, geometrie, xdotool

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "source_glisser.py")


def evenements(hote):
    return [json.loads(l.split("CONSOLE LOG GLISSER ", 1)[1]) for l in list(hote.toutes)
            if "CONSOLE LOG GLISSER " in l]


def glisser(*points, pas=12):
    """A real pointer drag (XTEST) through the points, in small moves as a hand makes, released
    at the last one."""
    xdotool("mousemove", "--sync", str(points[0][0]), str(points[0][1]))
    xdotool("mousedown", "1")
    for depart, arrivee in zip(points, points[1:]):
        for i in range(1, pas + 1):
            x = depart[0] + (arrivee[0] - depart[0]) * i // pas
            y = depart[1] + (arrivee[1] - depart[1]) * i // pas
            xdotool("mousemove", str(x), str(y))
            time.sleep(0.05)
    time.sleep(0.3)
    xdotool("mouseup", "1")


def geometries(hote):
    """The centres of the drag source's window and of the host's."""
    fenetre_source = attendre(lambda: xdotool("search", "--onlyvisible", "--name", "^Source$",
                                              verifier=False), quoi="the drag source").split()[0]
    sx, sy, sl, sh = geometrie(fenetre_source)
    vx, vy, vl, vh = geometrie(hote.fenetre())
    return (sx + sl // 2, sy + sh // 2), (vx + vl // 2, vy + vh // 2)


class GlisserDeposer(unittest.TestCase):
    def test_un_chemin_qui_n_est_pas_utf8_est_ecarte_et_dit(self):
        """JSON could give the page such a path only with replacement characters, naming no file:
        the page gets the other files' paths, and standard error names the one left out."""
        with tempfile.TemporaryDirectory() as dossier, Hote(programme=harnais.ESSAI) as hote:
            fichier = os.path.join(dossier, "facture.pdf")
            open(fichier, "w").close()
            illisible = os.path.join(os.fsencode(dossier), b"re\xe7u \xff.txt")
            open(illisible, "w").close()
            adresse = "file://" + urllib.parse.quote(illisible)
            source = subprocess.Popen(["/usr/bin/python3", SOURCE, adresse, fichier])
            try:
                harnais.ouvrir_scenario(hote, "glisser_essai")
                hote.attendre_ligne("CONSOLE LOG ECOUTE")
                glisser(*geometries(hote))
                depot = attendre(lambda: [e for e in evenements(hote) if e["event"].endswith("drag-drop")],
                                 quoi="the drop event")[0]
                self.assertEqual(depot["payload"]["paths"], [fichier])
                self.assertIn("a dropped file is left out, its path is not UTF-8: " + adresse, hote.erreurs)
            finally:
                source.kill()
                source.wait()

    def test_un_fichier_glisse_puis_depose_donne_entree_survols_et_depot_avec_son_chemin(self):
        with tempfile.TemporaryDirectory() as dossier, Hote(programme=harnais.ESSAI) as hote:
            fichier = os.path.join(dossier, "note à déposer.txt")
            open(fichier, "w").close()
            source = subprocess.Popen(["/usr/bin/python3", SOURCE, fichier])
            try:
                harnais.ouvrir_scenario(hote, "glisser_essai")
                hote.attendre_ligne("CONSOLE LOG ECOUTE")
                fenetre_source = attendre(lambda: xdotool("search", "--onlyvisible", "--name", "^Source$",
                                                          verifier=False), quoi="the drag source").split()[0]
                sx, sy, sl, sh = geometrie(fenetre_source)
                vx, vy, vl, vh = geometrie(hote.fenetre())
                source_centre, vue_centre = (sx + sl // 2, sy + sh // 2), (vx + vl // 2, vy + vh // 2)

                glisser(source_centre, vue_centre)
                depot = attendre(lambda: [e for e in evenements(hote) if e["event"].endswith("drag-drop")],
                                 quoi="the drop event")[0]
                noms = [e["event"] for e in evenements(hote)]
                self.assertEqual(noms[0], "hote-bureau://drag-enter")
                self.assertIn("hote-bureau://drag-over", noms)
                self.assertEqual(noms[-1], "hote-bureau://drag-drop")
                self.assertNotIn("hote-bureau://drag-leave", noms)
                self.assertEqual(depot["payload"]["paths"], [fichier])
                position = depot["payload"]["position"]
                self.assertLessEqual(abs(position["x"] - vl // 2), 2)
                self.assertLessEqual(abs(position["y"] - vh // 2), 2)

                # Into the view and back out, released over the source: a leave, no drop.
                avant = len(evenements(hote))
                glisser(source_centre, vue_centre, source_centre)
                attendre(lambda: any(e["event"].endswith("drag-leave") for e in evenements(hote)[avant:]),
                         quoi="the leave event")
                noms = [e["event"] for e in evenements(hote)[avant:]]
                self.assertEqual(noms[0], "hote-bureau://drag-enter")
                self.assertEqual(noms[-1], "hote-bureau://drag-leave")
                self.assertNotIn("hote-bureau://drag-drop", noms)
            finally:
                source.kill()
                source.wait()


if __name__ == "__main__":
    harnais.principal()
