"""Links and files leaving the web view for the desktop's default handler, real clicks included, and
the program starting itself again."""
import json
import os
import re
import signal
import subprocess
import tempfile
import time

import harnais
from bureau import Bureau
from harnais import GestionnaireFenetres, Hote, attendre, unittest, xdotool

# The links of the page, how the test clicks each, and the address the handler must receive, if any.
# The clicks left to the web view come first, so that a late opening of theirs would still show in
# the handler's record; the plain link last, since the web view follows it and leaves the page.
CLICS = [
    ("milieu", [], "2", None),
    ("alt", ["alt"], "1", None),
    ("blank", [], "1", "https://exemple.test/nouvelle?x=1&y=%20#fin"),
    ("ctrl", ["ctrl"], "1", "https://exemple.test/ctrl"),
    ("maj", ["shift"], "1", "https://exemple.test/maj"),
    ("nu", [], "1", None),
]


class GestionnaireSansAlt(GestionnaireFenetres):
    """openbox without its Alt+button bindings on windows, which would take an Alt+click before the
    window sees it."""

    def __enter__(self):
        with open("/etc/xdg/openbox/rc.xml") as f:
            reglages = re.sub(r'<context name="Frame">.*?</context>', "", f.read(), count=1, flags=re.S)
        self.fichier = tempfile.NamedTemporaryFile("w", suffix=".xml")
        self.fichier.write(reglages)
        self.fichier.flush()
        self.processus = subprocess.Popen(["openbox", "--sm-disable", "--config-file", self.fichier.name],
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(0.5)
        return self

    def __exit__(self, *exception):
        super().__exit__(*exception)
        self.fichier.close()


def cliquer(fenetre, x, y, touches, bouton):
    """A real click (XTEST) at a point of the window, with modifier keys held."""
    xdotool("mousemove", "--window", fenetre, str(x), str(y))
    for t in touches:
        xdotool("keydown", t)
    xdotool("click", bouton)
    for t in touches:
        xdotool("keyup", t)


def console(hote, prefixe):
    return [ligne.split("CONSOLE LOG " + prefixe, 1)[1] for ligne in list(hote.toutes)
            if "CONSOLE LOG " + prefixe in ligne]


class Ouverture(unittest.TestCase):
    def test_chemins_adresses_et_clics_sur_les_liens(self):
        with Bureau() as bureau, GestionnaireSansAlt(), Hote(programme=harnais.ESSAI, env=bureau.env) as hote:
            facture = os.path.join(bureau.telechargements, "Facture.PDF")
            for chemin in (facture, os.path.join(bureau.racine, "dehors.pdf")):
                with open(chemin, "wb") as f:
                    f.write(b"%PDF-1.4\n%%EOF\n")
            fenetre = harnais.ouvrir_scenario(hote, "ouverture_essai")

            harnais.verifier_resultats(self, harnais.resultats(hote), 4)
            # Each open runs apart: the handler may be reached in any order.
            self.assertCountEqual(bureau.attendre_ouvertures(3), [
                [bureau.telechargements], [facture], ["https://exemple.test/a b?q=\"x\";$(id)&r='-'"]])

            liens = json.loads(harnais.message(hote, "LIENS "))
            attendus = bureau.ouvertures()
            for lien, touches, bouton, envoye in CLICS:
                avant = len(console(hote, "CLIC "))
                cliquer(fenetre, *liens["positions"][lien], touches, bouton)
                attendre(lambda: len(console(hote, "CLIC ")) > avant, quoi=f"the page to see the click on {lien}")
                if envoye:
                    attendus.append([envoye])
                    bureau.attendre_ouvertures(len(attendus))
                else:
                    time.sleep(1.5)
                with self.subTest(lien):
                    self.assertEqual(bureau.ouvertures(), attendus)
                    clic = json.loads(console(hote, "CLIC ")[-1])
                    self.assertEqual(clic["lien"], lien)
                    self.assertEqual([clic["bouton"], clic["ctrl"], clic["maj"], clic["alt"]],
                                     [int(bouton) - 1, "ctrl" in touches, "shift" in touches, "alt" in touches])
                    # Sent links keep the web view where it is; the others are its own to follow.
                    self.assertEqual(clic["empeche"], envoye is not None)
                    self.assertEqual(clic["document"], liens["document"])
                    if lien != "nu":
                        self.assertEqual(console(hote, "QUITTE "), [])
            attendre(lambda: console(hote, "QUITTE "), quoi="the web view following the plain link")

    def test_telechargement_de_la_page_puis_ouverture_depuis_le_dossier_annonce(self):
        """The web view saves where resolve_directory says, with the desktop's entry and without it; a
        saved mail with no mail program fails to open, and the page falls back to a mailto: address."""
        for cas in ("entree du bureau", "sans entree"):
            with self.subTest(cas), Bureau() as bureau, GestionnaireFenetres():
                attendu = bureau.telechargements
                if cas == "sans entree":
                    os.remove(os.path.join(bureau.config, "user-dirs.dirs"))
                    attendu = os.path.join(bureau.maison, "Downloads")
                # Only the test's handler and the system's type database: no mail program anywhere.
                systeme = os.path.join(bureau.racine, "systeme")
                os.makedirs(systeme)
                os.symlink("/usr/share/mime", os.path.join(systeme, "mime"))
                env = dict(bureau.env, XDG_DATA_DIRS=systeme)
                with Hote(programme=harnais.ESSAI, env=env) as hote:
                    harnais.ouvrir_scenario(hote, "telechargement_essai")
                    harnais.verifier_resultats(self, harnais.resultats(hote), 2)
                    self.assertEqual(harnais.message(hote, "DOSSIER "), attendu)
                    releve = os.path.join(attendu, "releve.pdf")
                    with open(releve, "rb") as f:
                        self.assertEqual(f.read(), b"%PDF-1.4\n%%EOF\n")
                    self.assertTrue(os.path.isfile(os.path.join(attendu, "courriel.eml")))
                    self.assertFalse(os.path.exists(os.path.join(bureau.maison, "releve.pdf")))
                    self.assertCountEqual(bureau.attendre_ouvertures(2),
                                          [[releve], ["mailto:a@exemple.test?subject=essai"]])

    def test_un_nom_trop_long_ou_avec_des_controles_arrive_quand_meme(self):
        """A 300-byte name lands shortened on a character boundary with its extension, control
        characters become "_", and a plain download made afterwards lands too."""
        attendus = {"a" * 251 + ".pdf": b"long", "releve_de_compte.pdf": b"controles",
                    "ligne_2.csv": b"attribut", "court.pdf": b"court"}
        with Bureau() as bureau, GestionnaireFenetres(), Hote(programme=harnais.ESSAI, env=bureau.env) as hote:
            harnais.ouvrir_scenario(hote, "noms_telechargement")
            harnais.verifier_resultats(self, harnais.resultats(hote), 1)

            def arrives():
                # A download lands under a temporary name and is renamed once complete.
                noms = set(os.listdir(bureau.telechargements))
                return noms if set(attendus) <= noms else None
            try:
                attendre(arrives, quoi="the four downloads")
            except AssertionError:
                self.fail(f"in the folder: {sorted(os.listdir(bureau.telechargements))}; "
                          f"standard error: {hote.erreurs}")
            for nom, contenu in attendus.items():
                with open(os.path.join(bureau.telechargements, nom), "rb") as f:
                    self.assertEqual(f.read(), contenu, nom)
            self.assertEqual([l for l in hote.erreurs if "download" in l], [])

    def test_un_telechargement_qui_echoue_est_dit_sur_la_sortie_d_erreur(self):
        """A downloads folder so deep that no file name fits under it: every save fails, and each
        failure is said."""
        with Bureau() as bureau, GestionnaireFenetres():
            profond = bureau.racine
            while len(profond) < 4090:
                profond = os.path.join(profond, "d" * min(250, 4090 - len(profond) - 1))
            os.makedirs(profond)
            with open(os.path.join(bureau.config, "user-dirs.dirs"), "w") as f:
                f.write(f'XDG_DOWNLOAD_DIR="{profond}"\n')
            with Hote(programme=harnais.ESSAI, env=bureau.env) as hote:
                harnais.ouvrir_scenario(hote, "noms_telechargement")
                harnais.verifier_resultats(self, harnais.resultats(hote), 1)
                echecs = lambda: [l for l in hote.erreurs if l.startswith("the download of ")]
                attendre(lambda: len(echecs()) >= 4, quoi="each failure said on standard error")
                self.assertTrue(any("court.pdf" in l and "failed" in l for l in echecs()), hote.erreurs)
                self.assertEqual(len(echecs()), 4, hote.erreurs)

    def test_redemarrer_relance_le_programme_avec_les_memes_arguments(self):
        arguments = ["--un", "deux mots"]
        with Bureau() as bureau, GestionnaireFenetres(), \
                Hote(*arguments, programme=harnais.ESSAI, env=bureau.env) as hote:
            nouveau = None
            try:
                harnais.ouvrir_scenario(hote, "relance_essai")
                self.assertEqual(hote.attendre_fin(), 0)
                nouveau = attendre(lambda: harnais.processus_relance(bureau.maison, hote.processus.pid), quoi="the new process")
                with open(f"/proc/{nouveau}/cmdline", "rb") as f:
                    self.assertEqual(f.read().split(b"\0")[:-1], [a.encode() for a in [harnais.ESSAI, *arguments]])
                attendre(lambda: xdotool("search", "--onlyvisible", "--pid", str(nouveau), "--name", "^Velmar$",
                                         verifier=False), quoi="the new process's window")
            finally:
                if nouveau:
                    os.kill(nouveau, signal.SIGKILL)


if __name__ == "__main__":
    harnais.principal()
