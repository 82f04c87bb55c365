"""`cmake --install` puts the program, its desktop entry and its icons where a Linux desktop finds them."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

CONSTRUCTION = os.environ["VELMAR_CONSTRUCTION"]
# The icon images made at build time for the desktop's icon theme.
ICONES = os.environ["VELMAR_ICONES"]


class Installation(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dossier = tempfile.TemporaryDirectory(prefix="velmar-installation-")
        cls.prefixe = cls.dossier.name
        subprocess.run(["cmake", "--install", CONSTRUCTION, "--prefix", cls.prefixe], check=True,
                       capture_output=True, timeout=120)

    @classmethod
    def tearDownClass(cls):
        cls.dossier.cleanup()

    def test_le_programme_est_dans_bin(self):
        self.assertTrue(os.access(os.path.join(self.prefixe, "bin", "velmar"), os.X_OK))

    def test_l_entree_de_bureau_nomme_le_programme_son_icone_et_ses_categories(self):
        entree = os.path.join(self.prefixe, "share", "applications", "com.velmar.app.desktop")
        with open(entree) as f:
            lignes = f.read().splitlines()
        self.assertEqual(lignes[0], "[Desktop Entry]")
        cles = dict(l.split("=", 1) for l in lignes[1:] if "=" in l)
        self.assertEqual(cles["Name"], "Velmar")
        self.assertEqual(cles["Exec"], "velmar")
        self.assertEqual(cles["Icon"], "com.velmar.app")
        self.assertIn("Office", cles["Categories"].split(";"))
        # The window's class, which ties the running window to this entry.
        self.assertEqual(cles["StartupWMClass"], "com.velmar.app")
        validation = subprocess.run(["desktop-file-validate", entree], capture_output=True, text=True)
        self.assertEqual(validation.returncode, 0, validation.stdout + validation.stderr)

    def test_chaque_taille_du_theme_a_son_image_a_cette_taille(self):
        for taille in (16, 24, 32, 48, 64, 128, 256):
            with self.subTest(taille):
                chemin = os.path.join(self.prefixe, "share", "icons", "hicolor", f"{taille}x{taille}", "apps",
                                      "com.velmar.app.png")
                with open(chemin, "rb") as f:
                    entete = f.read(24)
                self.assertEqual(entete[:8], b"\x89PNG\r\n\x1a\n")
                self.assertEqual(struct.unpack(">II", entete[16:24]), (taille, taille))


class InstallationApresLancement(unittest.TestCase):
    def test_l_installation_suit_la_commande_de_lancement(self):
        # The run command builds the program alone: in a fresh clone nothing else has been built.
        shutil.rmtree(ICONES, ignore_errors=True)
        subprocess.run(["cmake", "--build", CONSTRUCTION, "--target", "velmar"], check=True,
                       capture_output=True, timeout=600)
        with tempfile.TemporaryDirectory(prefix="velmar-installation-") as prefixe:
            installation = subprocess.run(["cmake", "--install", CONSTRUCTION, "--prefix", prefixe],
                                          capture_output=True, text=True, timeout=120)
            self.assertEqual(installation.returncode, 0, installation.stderr)
            entree = os.path.join(prefixe, "share", "applications", "com.velmar.app.desktop")
            validation = subprocess.run(["desktop-file-validate", entree], capture_output=True, text=True)
            self.assertEqual(validation.returncode, 0, validation.stdout + validation.stderr)
            self.assertTrue(os.path.isfile(os.path.join(prefixe, "share", "icons", "hicolor", "256x256", "apps",
                                                        "com.velmar.app.png")))


if __name__ == "__main__":
    unittest.main(verbosity=2, argv=sys.argv[:1])
