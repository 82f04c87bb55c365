"""The desktop sign-in in the real web view: the page starts a listener, the browser comes back to
it on loopback, the page gets the query and the minimised window comes back to the front."""
import socket
import subprocess

import harnais
from harnais import GestionnaireFenetres, Hote, attendre, unittest, xdotool

PAGE = "\n".join([
    '<!doctype html><html lang="fr"><head><meta charset="utf-8"><title>Velmar</title>',
    '<meta name="viewport" content="width=device-width,initial-scale=1">',
    '<style>body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;'
    'background:#021336;color:#fff;font-family:system-ui,-apple-system,"Segoe UI",sans-serif}',
    'main{max-width:420px;padding:32px;text-align:center}.point{width:14px;height:14px;border-radius:50%;'
    'background:#7FA6FF;margin:0 auto 24px}',
    'h1{font-size:26px;margin:0 0 12px}p{color:#B9C8EA;font-size:16px;line-height:1.5;margin:0}</style></head>',
    '<body><main><div class="point"></div><h1>C\'est fait.</h1><p>Vous pouvez fermer cet onglet et revenir '
    'dans Velmar : la connexion se termine dans l\'application.</p></main></body></html>',
]).encode()
ENTETE = (b"HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 759\r\n"
          b"Cache-Control: no-store\r\nConnection: close\r\n\r\n")


def retour(port, cible):
    """What the browser coming back gets: the whole answer, up to the listener's close."""
    with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
        s.sendall(b"GET " + cible + b" HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: essai\r\n\r\n")
        recu = b""
        while bloc := s.recv(65536):
            recu += bloc
        return recu


def etat(fenetre):
    return subprocess.run(["xprop", "-id", fenetre, "_NET_WM_STATE"], capture_output=True, text=True).stdout


def active():
    return xdotool("getactivewindow", verifier=False)


class Connexion(unittest.TestCase):
    def test_retours_jusqua_la_page_et_fenetre_ramenee(self):
        self.assertEqual((len(ENTETE), len(PAGE)), (124, 759))
        with GestionnaireFenetres(), Hote(programme=harnais.ESSAI) as hote:
            fenetre = harnais.ouvrir_scenario(hote, "connexion_essai")

            port = int(harnais.message(hote, "PORT simple "))
            xdotool("windowminimize", "--sync", fenetre)
            attendre(lambda: "_NET_WM_STATE_HIDDEN" in etat(fenetre), quoi="the window minimised")
            attendre(lambda: active() != fenetre, quoi="the window losing the focus")
            self.assertEqual(retour(port, b"/retour?code=a%20b&state=x"), ENTETE + PAGE)
            self.assertEqual(harnais.message(hote, "RECU simple "), '["code=a%20b&state=x"]')
            attendre(lambda: "_NET_WM_STATE_HIDDEN" not in etat(fenetre), quoi="the window restored")
            attendre(lambda: active() == fenetre, quoi="the window focused")

            port = int(harnais.message(hote, "PORT guillemets "))
            self.assertEqual(retour(port, "/retour?q=\"a\\b\"&r='c'&s=é\\u0041".encode()), ENTETE + PAGE)

            premier, second = map(int, harnais.message(hote, "PORTS ").split())
            self.assertEqual(retour(second, b"/retour?n=2"), ENTETE + PAGE)
            self.assertEqual(retour(premier, b"/retour?n=1"), ENTETE + PAGE)

            harnais.verifier_resultats(self, harnais.resultats(hote), 3)


if __name__ == "__main__":
    harnais.principal()
