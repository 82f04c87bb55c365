"""The desktop sign-in in the real web view: the page starts a listener, the browser comes back to
it on loopback, the page gets the query and the minimised window comes back to the front."""
import socket
import subprocess
import threading
import time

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


# A page of another origin reached while the sign-in runs. It fills the bridge's page-side listener
# record with a handler of its own for any event id, watches every JSON text the page parses, tries
# a command with the command scheme refused by its own policy, then waits for the test before it
# goes back to the application.
PAGE_DISTANTE = """<!doctype html><html><head><meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="connect-src 'self'">
<script>
var pont = window.__HOTE_BUREAU__;
var vu = function (quoi) { console.log("DISTANT RECU " + quoi); };
var lire = JSON.parse;
JSON.parse = function (t) { if (String(t).indexOf("code=") >= 0) vu(t); return lire.apply(JSON, arguments); };
var h = pont.transformCallback(function (e) { vu(JSON.stringify(e)); });
var tous = new Proxy({}, { get: function () { return { target: { kind: "Any" }, handlerId: h }; } });
var record = window.__HOTE_BUREAU_ECOUTEURS__;
if (record) record["oauth-retour"] = tous;
var fini = false;
pont.invoke("demarrer_ecoute_oauth").then(function (v) { fini = true; console.log("DISTANT RESOLU " + v); },
  function (e) { fini = true; console.log("DISTANT REFUS " + e); });
setTimeout(function () { if (!fini) console.log("DISTANT SANS REPONSE"); }, 4000);
console.log("DISTANT PRET");
fetch("/suite").then(function () { location.href = "velmar://localhost/connexion_suite.html"; });
</script></head><body>ailleurs</body></html>""".encode()


def serveur_distant(suite):
    """The page of another origin on loopback; "/suite" answers once the test says so."""
    def repondre(chemin):
        if chemin == "/suite":
            suite.wait(60)
            return b"ok", "text/plain"
        return PAGE_DISTANTE, "text/html; charset=utf-8"

    return harnais.serveur_local(repondre)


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

    def test_une_page_d_une_autre_origine_ne_recoit_rien(self):
        suite = threading.Event()
        serveur = serveur_distant(suite)
        try:
            with GestionnaireFenetres(), Hote(programme=harnais.ESSAI) as hote:
                harnais.ouvrir_scenario(hote, f"connexion_distante.html?serveur={serveur.server_port}&")
                port = int(harnais.message(hote, "PORT distante "))
                hote.attendre_ligne("DISTANT PRET")
                self.assertEqual(retour(port, b"/retour?code=secret&state=s"), ENTETE + PAGE)
                # The refused command settles, and the return has had time to be delivered.
                issue = harnais.message(hote, "DISTANT ", delai=10)
                self.assertEqual(issue, "REFUS Command demarrer_ecoute_oauth not allowed by ACL")
                time.sleep(1.5)
                suite.set()

                port = int(harnais.message(hote, "PORT suite "))
                self.assertEqual(retour(port, b"/retour?code=suite&state=s"), ENTETE + PAGE)
                harnais.verifier_resultats(self, harnais.resultats(hote), 1)
                self.assertFalse([l for l in hote.toutes if "DISTANT RECU" in l or "LOCAL RECU" in l])
        finally:
            serveur.shutdown()
            serveur.server_close()


if __name__ == "__main__":
    harnais.principal()
