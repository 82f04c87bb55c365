"""The program's life cycle: the page's web storage when closing at once, restarting, moving or
replacing the program file, or when it cannot be written; a web process that dies. Each run starts
on the same home, as a user's next session does."""
import json
import os
import shutil
import signal
import subprocess
import tempfile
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


def copie_du_programme(bureau, nom):
    """The test program copied under another name into the desktop's own folder."""
    os.makedirs(os.path.join(bureau.racine, "bin"), exist_ok=True)
    copie = os.path.join(bureau.racine, "bin", nom)
    shutil.copy2(harnais.ESSAI, copie)
    return copie


def arbre(dossier):
    """Every file under the folder with its content, to see that nothing was moved or changed."""
    contenu = {}
    for racine, _, fichiers in os.walk(dossier):
        for nom in fichiers:
            chemin = os.path.join(racine, nom)
            with open(chemin, "rb") as f:
                contenu[os.path.relpath(chemin, dossier)] = f.read()
    return contenu


def processus_web(hote):
    """The program's own WebKit web processes."""
    trouves = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/stat") as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
            if parent == hote.processus.pid and \
                    os.path.basename(os.readlink(f"/proc/{pid}/exe")) == "WebKitWebProcess":
                trouves.append(int(pid))
        except (OSError, IndexError, ValueError):
            continue
    return trouves


def tuer_processus_web(hote):
    pids = attendre(lambda: processus_web(hote), quoi="the web process")
    for pid in pids:
        os.kill(pid, signal.SIGKILL)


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
            copie = copie_du_programme(bureau, "autre-nom")
            _, ecrit = session(bureau)
            lu, ecrit_copie = session(bureau, programme=copie)
            self.assertEqual(lu, ecrit)
            lu, _ = session(bureau)
            self.assertEqual(lu, ecrit_copie)
            # Under the application's identifier in the XDG homes, not under the program's name.
            self.assertTrue(os.path.isdir(os.path.join(bureau.donnees, "com.velmar.app")))
            self.assertTrue(os.path.isdir(os.path.join(bureau.maison, ".cache", "com.velmar.app")))
            self.assertFalse(os.path.exists(os.path.join(bureau.donnees, "autre-nom")))

    def test_le_stockage_range_sous_l_ancien_nom_du_programme_est_repris(self):
        # Where earlier versions kept it: under "velmar", the name of their program file.
        with Bureau() as bureau, GestionnaireFenetres():
            _, ecrit = session(bureau)
            for base in (bureau.donnees, os.path.join(bureau.maison, ".cache")):
                os.rename(os.path.join(base, "com.velmar.app"), os.path.join(base, "velmar"))
            lu, _ = session(bureau)
            self.assertEqual(lu, ecrit)
            for base in (bureau.donnees, os.path.join(bureau.maison, ".cache")):
                self.assertFalse(os.path.exists(os.path.join(base, "velmar")), base)

    def test_un_dossier_de_l_utilisateur_au_nom_du_programme_reste_en_place(self):
        # A copy of the program named after one of the user's folders in the XDG homes.
        for nom in ("applications", "fontconfig"):
            with self.subTest(nom), Bureau() as bureau, GestionnaireFenetres():
                fontconfig = os.path.join(bureau.maison, ".cache", "fontconfig")
                os.makedirs(fontconfig)
                with open(os.path.join(fontconfig, "CACHEDIR.TAG"), "w") as f:
                    f.write("Signature: 8a477f597d28d172789f06886806bc55\n")
                dossiers = [os.path.join(bureau.donnees, "applications"), fontconfig]
                avant = [arbre(d) for d in dossiers]
                copie = copie_du_programme(bureau, nom)
                _, ecrit = session(bureau, programme=copie)
                # Everything is still there (fontconfig itself may add to its own cache).
                for dossier, fichiers in zip(dossiers, avant):
                    self.assertLessEqual(fichiers.items(), arbre(dossier).items(), dossier)
                lu, _ = session(bureau, programme=copie)
                self.assertEqual(lu, ecrit)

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

    def test_une_relance_apres_remplacement_du_programme_lance_le_nouveau(self):
        with Bureau() as bureau, GestionnaireFenetres():
            programme = copie_du_programme(bureau, "velmar")
            with Hote(programme=programme, env=bureau.env) as hote:
                nouveau = None
                try:
                    hote.fenetre()
                    # What a package upgrade does: the new file written beside, then renamed over.
                    shutil.copy2(harnais.ESSAI, programme + ".nouveau")
                    os.rename(programme + ".nouveau", programme)
                    harnais.ouvrir_scenario(hote, "relance_essai")
                    self.assertEqual(hote.attendre_fin(), 0)
                    nouveau = attendre(lambda: harnais.processus_relance(bureau.maison, hote.processus.pid, programme),
                                       quoi="the new process")
                    self.assertEqual(os.stat(f"/proc/{nouveau}/exe").st_ino, os.stat(programme).st_ino)
                    hote.attendre_ligne("CONSOLE LOG PRET")
                finally:
                    if nouveau:
                        os.kill(nouveau, signal.SIGKILL)

    def test_une_relance_qui_ne_peut_rien_lancer_le_dit_et_ne_sort_pas_avec_zero(self):
        with Bureau() as bureau, GestionnaireFenetres():
            programme = copie_du_programme(bureau, "velmar")
            with Hote(programme=programme, env=bureau.env) as hote:
                hote.fenetre()
                os.remove(programme)
                harnais.ouvrir_scenario(hote, "relance_essai")
                self.assertEqual(hote.attendre_fin(), 101)
                self.assertIn(f"la relance de Velmar a échoué: {programme}: No such file or directory (os error 2)",
                              hote.erreurs)
                self.assertIsNone(harnais.processus_relance(bureau.maison, hote.processus.pid, programme))


def monter_possible():
    """Whether this user may mount a file system of its own in a private mount namespace."""
    with tempfile.TemporaryDirectory() as dossier:
        return subprocess.run(["unshare", "-m", "mount", "-t", "tmpfs", "tmpfs", dossier],
                              capture_output=True).returncode == 0


class StockageImpossible(unittest.TestCase):
    """The page's data folder cannot be written: the program says so once and runs on."""

    def verifier(self, bureau, dossier, programme=None, arguments=(), env=None):
        with Hote(*arguments, programme=programme or harnais.ESSAI, env=env or bureau.env) as hote:
            fenetre = hote.fenetre()
            hote.attendre_ligne("CONSOLE LOG PRET")
            attendre(lambda: any("ne seront pas gardées" in l for l in hote.erreurs), quoi="the warning")
            avertissements = [l for l in hote.erreurs if "ne seront pas gardées" in l]
            self.assertEqual(len(avertissements), 1, hote.erreurs)
            self.assertTrue(avertissements[0].startswith(
                f"les données de la page ne seront pas gardées: {dossier} ne peut pas être écrit: "), avertissements)
            fermer(fenetre)
            self.assertEqual(hote.attendre_fin(), 0)
            return avertissements[0]

    def test_un_fichier_a_la_place_du_dossier(self):
        with Bureau() as bureau, GestionnaireFenetres():
            dossier = os.path.join(bureau.donnees, "com.velmar.app")
            with open(dossier, "w") as f:
                f.write("pas un dossier")
            self.verifier(bureau, dossier)
            with open(dossier) as f:
                self.assertEqual(f.read(), "pas un dossier")

    def test_un_disque_plein_ou_une_maison_en_lecture_seule(self):
        if not monter_possible():
            self.skipTest("no private mount namespace for this user")
        with Bureau() as bureau, GestionnaireFenetres():
            plein = os.path.join(bureau.racine, "plein")
            maison = os.path.join(bureau.racine, "maison-fermee")
            os.makedirs(plein)
            os.makedirs(maison)
            # The mounts live in the program's own namespace and go with it.
            cas = {
                "plein": ('mount -t tmpfs -o size=256k tmpfs "$1" && { cat /dev/zero > "$1/remplissage"; '
                          'exec "$3"; }', os.path.join(plein, "com.velmar.app"), dict(bureau.env, XDG_DATA_HOME=plein)),
                "lecture seule": ('mount -t tmpfs -o ro tmpfs "$2" && exec "$3"',
                                  os.path.join(maison, ".local", "share", "com.velmar.app"),
                                  {k: v for k, v in dict(bureau.env, HOME=maison).items()
                                   if not k.startswith("XDG_")}),
            }
            for nom, (script, dossier, env) in cas.items():
                with self.subTest(nom):
                    ligne = self.verifier(bureau, dossier, programme="unshare", env=env,
                                          arguments=("-m", "sh", "-c", script, "sh", plein, maison, harnais.ESSAI))
                    self.assertIn("(os error ", ligne)


class ProcessusWeb(unittest.TestCase):
    """The web process that renders the page dies (here: killed)."""

    def test_la_page_est_chargee_a_nouveau_et_le_pont_la_sert(self):
        with Bureau() as bureau, GestionnaireFenetres(), Hote(programme=harnais.ESSAI, env=bureau.env) as hote:
            fenetre = harnais.ouvrir_scenario(hote, "processus_web")
            premier = json.loads(message(hote, "CHARGEE "))
            tuer_processus_web(hote)
            # The fresh page listens, has the host emit and calls a command.
            second = json.loads(message(hote, "CHARGEE "))
            self.assertNotEqual(second[0], premier[0])
            self.assertEqual(second[1:], [0, "1.5.27"])
            # Answered after the one the lost page was waiting for, which goes nowhere.
            message(hote, "ATTENTE FINIE")
            self.assertEqual([l for l in hote.erreurs if "processus web" in l],
                             ["le processus web de la fenêtre main s'est arrêté brutalement: "
                              "la page est chargée à nouveau"])
            fermer(fenetre)
            self.assertEqual(hote.attendre_fin(), 0)

    def test_un_processus_web_qui_meurt_sans_cesse_arrete_le_programme(self):
        with Bureau() as bureau, GestionnaireFenetres(), Hote(programme=harnais.ESSAI, env=bureau.env) as hote:
            harnais.ouvrir_scenario(hote, "processus_web")
            for _ in range(3):
                message(hote, "CHARGEE ")
                tuer_processus_web(hote)
            self.assertEqual(hote.attendre_fin(), 101)
            self.assertIn("le processus web de la fenêtre main s'est arrêté brutalement, "
                          "3 fois en moins d'une minute: fin du programme", hote.erreurs)


if __name__ == "__main__":
    harnais.principal()
