"""The host's queries answered with this machine's real values, read back through X and the test's
own desktop settings."""
import json
import re
import subprocess

import harnais
from bureau import Bureau
from harnais import GestionnaireFenetres, Hote, taille_ecran, unittest, xdotool


def geometrie(fenetre):
    """The window's place on the screen and size, frame excluded, and the frame's thickness on each
    side (left, right, top, bottom), as the X server and the window manager give them."""
    info = subprocess.run(["xwininfo", "-id", fenetre], capture_output=True, text=True).stdout
    x, y, largeur, hauteur = (int(re.search(cle + r":\s+(-?\d+)", info).group(1)) for cle in
                              ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))
    cadre = subprocess.run(["xprop", "-id", fenetre, "_NET_FRAME_EXTENTS"], capture_output=True, text=True).stdout
    cadre = [int(v) for v in cadre.split("=", 1)[1].split(",")]
    return x, y, largeur, hauteur, cadre


class Services(unittest.TestCase):
    def test_requetes_du_chemin_de_l_application_de_la_fenetre_et_de_la_vue(self):
        with Bureau() as bureau, GestionnaireFenetres(), Hote(programme=harnais.ESSAI, env=bureau.env) as hote:
            fenetre = harnais.ouvrir_scenario(hote, "services_essai")

            avant = json.loads(harnais.message(hote, "ETAT 1 "))
            x, y, largeur, hauteur, (gauche, droite, haut, bas) = geometrie(fenetre)
            self.assertEqual(avant["telechargements"], bureau.telechargements)
            self.assertEqual(avant["inner_size"], {"width": largeur, "height": hauteur})
            self.assertEqual(avant["inner_position"], {"x": x, "y": y})
            self.assertEqual(avant["outer_size"], {"width": largeur + gauche + droite, "height": hauteur + haut + bas})
            self.assertEqual(avant["outer_position"], {"x": x - gauche, "y": y - haut})
            self.assertEqual(avant["is_focused"], xdotool("getactivewindow") == fenetre)
            ecran_l, ecran_h = taille_ecran()
            self.assertEqual(avant["current_monitor"]["size"], {"width": ecran_l, "height": ecran_h})

            harnais.message(hote, "ATTENTE")
            deplace = bureau.nouveau_dossier("Downloads déplacé")
            subprocess.run(["wmctrl", "-i", "-r", fenetre, "-b", "add,maximized_vert,maximized_horz"], check=True)

            apres = json.loads(harnais.message(hote, "ETAT 2 "))
            self.assertEqual(apres["telechargements"], deplace)
            _, _, largeur, hauteur, _ = geometrie(fenetre)
            self.assertEqual(apres["inner_size"], {"width": largeur, "height": hauteur})
            self.assertEqual(largeur, ecran_l)

            harnais.verifier_resultats(self, harnais.resultats(hote), 3)


if __name__ == "__main__":
    harnais.principal()
