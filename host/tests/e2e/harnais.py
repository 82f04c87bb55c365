"""Helpers for end-to-end tests: the real program, a real window under X, a window manager."""
import os
import contextlib
import queue
import shutil
import socket
import subprocess
import threading
import time
import unittest
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PROGRAMME = os.environ.get("VELMAR_PROGRAMME", "")
# The test program: the shipped start-up plus the commands the end-to-end pages drive.
ESSAI = os.environ.get("VELMAR_ESSAI", "")
# Every wait below is a guard against a hang, not a measure: a slow build (the sanitizer one) or a
# loaded machine stretches them all by this factor.
LENTEUR = float(os.environ.get("VELMAR_E2E_LENTEUR", "1"))


def xdotool(*arguments, verifier=True):
    resultat = subprocess.run(["xdotool", *arguments], capture_output=True, text=True)
    if verifier and resultat.returncode != 0:
        raise RuntimeError(f"xdotool {arguments}: {resultat.stderr}")
    return resultat.stdout.strip()


def attendre(condition, delai=20.0, pas=0.1, quoi="condition"):
    fin = time.monotonic() + delai * LENTEUR
    while time.monotonic() < fin:
        valeur = condition()
        if valeur:
            return valeur
        time.sleep(pas)
    raise AssertionError(f"timed out waiting for {quoi}")


class GestionnaireFenetres:
    """openbox on the test display, for what only a window manager does (sizes, iconify, close)."""

    def __init__(self):
        self.processus = None

    def __enter__(self):
        self.processus = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL)
        time.sleep(0.5)
        return self

    def __exit__(self, *_):
        self.processus.terminate()
        self.processus.wait()


class Hote:
    """The program running, its standard output read line by line."""

    def __init__(self, *arguments, programme=None, env=None):
        self.programme = programme or PROGRAMME
        self.arguments = arguments
        self.env = env
        self.lignes = queue.Queue()
        self.toutes = []
        self.erreurs = []

    def __enter__(self):
        self.processus = subprocess.Popen([self.programme, *self.arguments], stdout=subprocess.PIPE,
                                          stderr=subprocess.PIPE, text=True, env=self.env,
                                          errors="replace")
        self.lecteurs = [threading.Thread(target=self._lire, args=(flux, sortie), daemon=True)
                         for flux, sortie in ((self.processus.stdout, True), (self.processus.stderr, False))]
        for lecteur in self.lecteurs:
            lecteur.start()
        return self

    def _lire(self, flux, sortie):
        for ligne in flux:
            ligne = ligne.rstrip("\n")
            # The web process writes the page's console to either stream, depending on the build.
            self.toutes.append(ligne)
            self.lignes.put(ligne)
            if not sortie:
                self.erreurs.append(ligne)

    def attendre_ligne(self, contenu, delai=20.0):
        """The next console line containing the text (earlier lines are kept in self.toutes)."""
        fin = time.monotonic() + delai * LENTEUR
        while True:
            reste = fin - time.monotonic()
            if reste <= 0:
                raise AssertionError(f"no line with {contenu!r}; seen:\n" + "\n".join(self.toutes[-40:]))
            try:
                ligne = self.lignes.get(timeout=reste)
            except queue.Empty:
                continue
            if contenu in ligne:
                return ligne

    def fenetres(self):
        sortie = xdotool("search", "--all", "--onlyvisible", "--pid", str(self.processus.pid), "--name", "^Velmar$",
                         verifier=False)
        return [ligne for ligne in sortie.split() if ligne]

    def fenetre(self, delai=20.0):
        try:
            return attendre(lambda: (self.fenetres() or [None])[0], delai, quoi="the Velmar window")
        except AssertionError:
            code = self.processus.poll()
            etat = "still running" if code is None else f"ended with {code}"
            raise AssertionError(f"no Velmar window; the program is {etat}; its last lines:\n" +
                                 "\n".join(self.toutes[-40:])) from None

    def attendre_fin(self, delai=20.0):
        code = self.processus.wait(timeout=delai * LENTEUR)
        # The web process may still be writing the page's last console lines: read up to the end
        # of both streams before anyone looks at them.
        for lecteur in self.lecteurs:
            lecteur.join(timeout=5)
        return code

    def __exit__(self, *_):
        if self.processus.poll() is None:
            self.processus.kill()
            self.processus.wait()


# Loopback servers must be reached directly, whatever proxy the machine names.
PROXIES = {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}


def sans_proxy(env):
    return {k: v for k, v in env.items() if k not in PROXIES}


@contextlib.contextmanager
def point_muet(file_attente=16):
    """An update endpoint whose connections the backlog takes and nothing ever answers."""
    with socket.socket() as muet:
        muet.bind(("127.0.0.1", 0))
        muet.listen(file_attente)
        yield "https://127.0.0.1:%d/latest.json" % muet.getsockname()[1]


def serveur_local(repondre):
    """Serves GET requests on 127.0.0.1: repondre(chemin) gives the body and its content type."""
    class Gestion(BaseHTTPRequestHandler):
        def do_GET(self):
            corps, genre = repondre(self.path)
            self.send_response(200)
            self.send_header("Content-Type", genre)
            self.send_header("Content-Length", str(len(corps)))
            self.end_headers()
            self.wfile.write(corps)

        def log_message(self, *_):
            pass

    serveur = ThreadingHTTPServer(("127.0.0.1", 0), Gestion)
    serveur.daemon_threads = True
    threading.Thread(target=serveur.serve_forever, daemon=True).start()
    return serveur


def geometrie(fenetre):
    """(x, y, width, height) of a window, frame excluded."""
    valeurs = {}
    for ligne in xdotool("getwindowgeometry", "--shell", fenetre).splitlines():
        cle, _, valeur = ligne.partition("=")
        valeurs[cle] = int(valeur)
    return valeurs["X"], valeurs["Y"], valeurs["WIDTH"], valeurs["HEIGHT"]


def taille_ecran():
    largeur, hauteur = xdotool("getdisplaygeometry").split()
    return int(largeur), int(hauteur)


def fermer(fenetre):
    """Asks the window to close, as the close box does (WM_DELETE_WINDOW through the window manager)."""
    subprocess.run(["wmctrl", "-i", "-c", fenetre], check=True)


def touche(fenetre, *touches):
    """Real key presses (XTEST) into the window: toolkits ignore synthetic key events."""
    xdotool("windowactivate", "--sync", fenetre, verifier=False)
    xdotool("key", "--clearmodifiers", *touches)


def ouvrir_scenario(hote, nom):
    """Types the scenario's name into the test menu: its page loads and starts."""
    hote.attendre_ligne("CONSOLE LOG PRET")
    fenetre = hote.fenetre()
    xdotool("windowactivate", "--sync", fenetre, verifier=False)
    xdotool("type", "--delay", "20", nom)
    xdotool("key", "Return")
    return fenetre


def message(hote, prefixe, delai=60.0):
    """The rest of the next console line that begins with the prefix."""
    ligne = hote.attendre_ligne("CONSOLE LOG " + prefixe, delai)
    return ligne.split("CONSOLE LOG " + prefixe, 1)[1]


def resultats(hote, delai=60.0):
    """Every result the page has logged, once it logs "FIN" (also those read while waiting for
    other lines)."""
    attendre(lambda: any(l.endswith("CONSOLE LOG FIN") for l in list(hote.toutes)), delai, quoi='"FIN"')
    trouves = []
    for ligne in list(hote.toutes):
        texte = ligne.split("CONSOLE LOG ", 1)[1] if "CONSOLE LOG " in ligne else ""
        if texte.startswith("RESULTAT "):
            nom_essai, _, detail = texte[len("RESULTAT "):].partition(" => ")
            trouves.append((nom_essai, detail))
    return trouves


def lancer_scenario(hote, nom, delai=60.0):
    """Types the scenario's name into the test menu and collects its results until "FIN"."""
    ouvrir_scenario(hote, nom)
    return resultats(hote, delai)


def verifier_resultats(test, resultats, nombre=None):
    """Every result line of a scenario says ok (and there are as many as expected)."""
    test.assertTrue(resultats, "no result")
    if nombre is not None:
        test.assertEqual(len(resultats), nombre, resultats)
    for nom, detail in resultats:
        with test.subTest(nom):
            test.assertEqual(detail, "ok")


def processus_relance(maison, ancien, programme=None):
    """The test program's process started with this home, other than the first: a restart."""
    programme = os.path.realpath(programme or ESSAI)
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if int(pid) == ancien or os.path.realpath(f"/proc/{pid}/exe") != programme:
                continue
            with open(f"/proc/{pid}/environ", "rb") as f:
                if f"HOME={maison}".encode() in f.read().split(b"\0"):
                    return int(pid)
        except OSError:
            continue
    return None


def principal():
    assert shutil.which("xdotool"), "xdotool is needed"
    unittest.main(verbosity=2)
