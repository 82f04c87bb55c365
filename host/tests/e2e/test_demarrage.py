"""Start-up, the main window and the end of the program, in a real window under X."""
import os
import re
import subprocess
import time
import unittest

import harnais
from harnais import GestionnaireFenetres, Hote, attendre, fermer, geometrie, taille_ecran, xdotool

ECHECS = os.environ["VELMAR_ECHECS"]


class FenetrePrincipale(unittest.TestCase):
    def test_la_fenetre_est_centree_a_sa_taille_et_fermer_termine_avec_zero(self):
        with GestionnaireFenetres(), Hote() as hote:
            fenetre = hote.fenetre()
            time.sleep(1)
            x, y, largeur, hauteur = geometrie(fenetre)
            self.assertEqual((largeur, hauteur), (1440, 900))
            ecran_l, ecran_h = taille_ecran()
            # Centred: the frame the window manager adds may shift it by its own thickness.
            self.assertLessEqual(abs(x + largeur / 2 - ecran_l / 2), 30)
            self.assertLessEqual(abs(y + hauteur / 2 - ecran_h / 2), 40)
            self.assertEqual(xdotool("getwindowname", fenetre), "Velmar")
            fermer(fenetre)
            self.assertEqual(hote.attendre_fin(), 0)

    def test_la_taille_minimale_tient_sous_un_gestionnaire_de_fenetres(self):
        with GestionnaireFenetres(), Hote() as hote:
            fenetre = hote.fenetre()
            time.sleep(1)
            xdotool("windowsize", "--sync", fenetre, "600", "400", verifier=False)
            time.sleep(0.5)
            _, _, largeur, hauteur = geometrie(fenetre)
            self.assertGreaterEqual(largeur, 1024)
            self.assertGreaterEqual(hauteur, 700)
            xdotool("windowsize", fenetre, "1800", "1000")
            attendre(lambda: geometrie(fenetre)[2] == 1800, quoi="a larger size (no maximum)")

    def test_un_second_lancement_ouvre_une_seconde_instance_et_les_arguments_ne_changent_rien(self):
        with GestionnaireFenetres(), Hote() as premier, Hote("--inconnu", "-x", "valeur") as second:
            f1 = premier.fenetre()
            f2 = second.fenetre()
            self.assertNotEqual(f1, f2)
            self.assertEqual(geometrie(f2)[2:], (1440, 900))
            fermer(f2)
            self.assertEqual(second.attendre_fin(), 0)
            self.assertIsNone(premier.processus.poll())
            fermer(f1)
            self.assertEqual(premier.attendre_fin(), 0)

    def test_la_fenetre_porte_toutes_les_images_de_l_icone(self):
        with Hote() as hote:
            fenetre = hote.fenetre()
            # xprop stops reading a property at its length limit, which the 256-pixel image passes: ask
            # for all of it (about 370 KB here).
            icones = subprocess.run(["xprop", "-len", "1000000", "-id", fenetre, "_NET_WM_ICON"],
                                    capture_output=True, text=True).stdout
            tailles = [int(l) for l, h in re.findall(r"Icon \((\d+) x (\d+)\)", icones) if l == h]
            self.assertEqual(sorted(tailles), [16, 20, 24, 32, 40, 48, 64, 128, 256])

    def test_les_options_de_gtk_ne_changent_rien(self):
        # GTK would read these as its own: another display, another window class, a module to load.
        options = ["--display=:4321", "--class=Autre", "--name=autre", "--gtk-module=velmar-absent"]
        with GestionnaireFenetres(), Hote(*options) as hote:
            fenetre = hote.fenetre()
            classe = subprocess.run(["xprop", "-id", fenetre, "WM_CLASS"], capture_output=True, text=True).stdout
            self.assertEqual(classe.strip(), 'WM_CLASS(STRING) = "com.velmar.app", "Com.velmar.app"')
            fermer(fenetre)
            self.assertEqual(hote.attendre_fin(), 0)
            self.assertFalse([l for l in hote.erreurs if "velmar-absent" in l], hote.erreurs)


class EchecsFatals(unittest.TestCase):
    def lancer(self, cas, env=None, delai=30):
        resultat = subprocess.run([ECHECS, cas], capture_output=True, text=True, timeout=delai * harnais.LENTEUR, env=env)
        return resultat.returncode, resultat.stderr

    def test_chaque_echec_fatal_sort_avec_101_et_son_message(self):
        cas = {
            "fil": "unable to create thread with 8MiB stack: Resource temporarily unavailable (os error 11)",
            "configuration": "la configuration générée a échoué pendant sa création",
            "construction": "le lancement de la fenêtre Velmar a échoué: plugin updater: invalid configuration",
            "crochet": "Failed to setup app: hook refused",
            "point_http": "le lancement de la fenêtre Velmar a échoué: "
                          "The configured updater endpoint must use a secure protocol like `https`.",
        }
        for nom, message in cas.items():
            with self.subTest(nom):
                code, erreurs = self.lancer(nom)
                self.assertEqual(code, 101)
                self.assertIn(message, erreurs)

    def test_sans_affichage_un_message_et_101(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        resultat = subprocess.run([harnais.PROGRAMME], capture_output=True, text=True, timeout=30 * harnais.LENTEUR, env=env)
        self.assertEqual(resultat.returncode, 101)
        self.assertEqual(resultat.stderr.strip(), "le lancement de la fenêtre Velmar a échoué: cannot open display")

    def test_runtime_absent_affiche_le_dialogue_puis_101_sans_fenetre(self):
        with GestionnaireFenetres():
            processus = subprocess.Popen([ECHECS, "runtime"], stderr=subprocess.PIPE, text=True)
            try:
                dialogue = attendre(lambda: xdotool("search", "--onlyvisible", "--name", "^Error$", verifier=False),
                                    quoi="the Error dialog").split()[0]
                self.assertEqual(xdotool("search", "--onlyvisible", "--name", "^Velmar$", verifier=False), "")
                harnais.touche(dialogue, "Escape")
                self.assertEqual(processus.wait(timeout=20 * harnais.LENTEUR), 101)
                self.assertIn("Failed to setup app: the web view runtime cannot start", processus.stderr.read())
            finally:
                if processus.poll() is None:
                    processus.kill()


if __name__ == "__main__":
    harnais.principal()
