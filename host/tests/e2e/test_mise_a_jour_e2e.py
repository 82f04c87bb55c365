"""The updater in the real web view against a local HTTPS server: the check's answer, a refused
signature the host survives, and an installation that starts the installer and ends the host."""
import base64
import json
import os
import re
import shutil
import subprocess
import tempfile

import harnais
from harnais import GestionnaireFenetres, Hote, unittest

SERVEUR = os.path.join(os.environ["VELMAR_RACINE"], "host", "tests", "unit", "mise_a_jour", "serveur_https.py")
# Proxies of the environment would take loopback traffic elsewhere.
PROXIES = {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}


def echapper_nsis(argument):
    """The relaunch arguments as the NSIS command line carries them (no quote nor backslash here)."""
    assert '"' not in argument and "\\" not in argument
    return f'"{argument}"' if argument == "" or any(c in argument for c in " \t/") else argument


class ServeurMiseAJour:
    """serveur_https.py in a folder of its own, and a minisign key pair to sign its packages."""

    def __enter__(self):
        self.racine = tempfile.mkdtemp(prefix="velmar-maj-e2e-")
        self.dossier = os.path.join(self.racine, "serveur")
        self.www = os.path.join(self.dossier, "www")
        os.makedirs(self.www)
        self.processus = subprocess.Popen(["python3", SERVEUR, self.dossier], stdout=subprocess.PIPE, text=True)
        ligne = self.processus.stdout.readline()
        assert ligne.startswith("PORT "), ligne
        self.base = "https://127.0.0.1:" + ligne.split()[1]
        self.autorite = os.path.join(self.dossier, "ca.pem")
        self.cle_secrete = os.path.join(self.racine, "maj.key")
        publique = os.path.join(self.racine, "maj.pub")
        subprocess.run(["minisign", "-G", "-W", "-f", "-p", publique, "-s", self.cle_secrete],
                       check=True, capture_output=True)
        with open(publique, "rb") as f:
            self.pubkey = base64.b64encode(f.read()).decode()
        return self

    def deposer(self, nom, octets):
        chemin = os.path.join(self.www, nom)
        with open(chemin + ".tmp", "wb") as f:
            f.write(octets)
        os.replace(chemin + ".tmp", chemin)  # never seen half-written
        return chemin

    def signer(self, chemin):
        subprocess.run(["minisign", "-S", "-s", self.cle_secrete, "-m", chemin, "-x", chemin + ".minisig",
                        "-t", "velmar e2e"], check=True, capture_output=True)
        with open(chemin + ".minisig", "rb") as f:
            return base64.b64encode(f.read()).decode()

    def manifeste(self, valeur):
        self.deposer("latest.json", json.dumps(valeur).encode())

    def __exit__(self, *_):
        self.processus.terminate()
        self.processus.wait()
        self.processus.stdout.close()
        shutil.rmtree(self.racine, ignore_errors=True)


class MiseAJour(unittest.TestCase):
    def test_verification_refus_de_signature_puis_installation(self):
        with ServeurMiseAJour() as serveur, GestionnaireFenetres():
            # An NSIS installer program by its first bytes, large enough for many pieces.
            paquet = b"MZ" + os.urandom(3 * 1024 * 1024)
            chemin = serveur.deposer("paquet.exe", paquet)
            signature = serveur.signer(chemin)
            serveur.deposer("altere.exe", paquet[:-1] + bytes([paquet[-1] ^ 1]))
            entree = lambda nom: {"url": f"{serveur.base}/www/{nom}", "signature": signature}
            # This build's keys: linux-x86_64 only (no installer kind); the Windows entry is not taken.
            premier = {"version": "v1.6.0", "notes": "Nouveautés", "pub_date": "2024-05-01T10:00:00.500+02:00",
                       "platforms": {"windows-x86_64": entree("paquet.exe"), "linux-x86_64": entree("altere.exe")}}
            serveur.manifeste(premier)

            temporaire = os.path.join(serveur.racine, "tmp")
            os.makedirs(temporaire)
            lancements = os.path.join(serveur.racine, "lancements.jsonl")
            arguments = ["--maj-point", serveur.base + "/www/latest.json", "--maj-cle", serveur.pubkey,
                         "--maj-ca", serveur.autorite, "--maj-lancements", lancements]
            env = {k: v for k, v in os.environ.items() if k not in PROXIES}
            env["TMPDIR"] = temporaire

            with Hote(*arguments, programme=harnais.ESSAI, env=env) as hote:
                harnais.ouvrir_scenario(hote, "mise_a_jour_essai")

                metadonnees = json.loads(harnais.message(hote, "METADONNEES "))
                self.assertEqual(list(metadonnees), ["rid", "currentVersion", "version", "date", "body", "rawJson"])
                del metadonnees["rid"]
                self.assertEqual(metadonnees, {"currentVersion": "1.5.27", "version": "1.6.0",
                                               "date": "2024-05-01T10:00:00.5+02:00", "body": "Nouveautés",
                                               "rawJson": premier})

                self.assertEqual(harnais.message(hote, "ERREUR "), "The signature verification failed")

                harnais.message(hote, "ETAPE meme-version")
                serveur.manifeste({"version": "1.5.27", "platforms": {"linux-x86_64": entree("paquet.exe")}})

                harnais.message(hote, "ETAPE paquet-valide")
                serveur.manifeste({"version": "1.6.0", "platforms": {"linux-x86_64": entree("paquet.exe")}})

                harnais.verifier_resultats(self, harnais.resultats(hote), 4)
                self.assertEqual(hote.attendre_fin(60), 0)

            evenements = [json.loads(l.split("EVENEMENT installation ", 1)[1]) for l in hote.toutes
                          if "EVENEMENT installation " in l]
            self.assertEqual(evenements[0], {"event": "Started", "data": {"contentLength": len(paquet)}})
            self.assertEqual(evenements[-1], {"event": "Finished"})
            pieces = evenements[1:-1]
            self.assertGreater(len(pieces), 1)
            self.assertTrue(all(list(m) == ["event", "data"] and m["event"] == "Progress" for m in pieces), pieces)
            self.assertEqual(sum(m["data"]["chunkLength"] for m in pieces), len(paquet))
            self.assertFalse([l for l in hote.toutes if "REPONSE" in l], "the command answered")

            # The real installation up to the start: the installer file in its own temporary folder.
            with open(lancements) as f:
                lances = [json.loads(l) for l in f]
            self.assertEqual(len(lances), 1, lances)
            programme = lances[0]["programme"]
            dossier = os.path.dirname(programme)
            self.assertEqual(os.path.dirname(dossier), temporaire)
            self.assertRegex(os.path.basename(dossier), r"^Velmar-1\.6\.0-updater-[A-Za-z0-9]{6}$")
            self.assertEqual(os.path.basename(programme), "Velmar-1.6.0-installer.exe")
            with open(programme, "rb") as f:
                self.assertTrue(f.read() == paquet)
            self.assertEqual(lances[0]["arguments"],
                             ["/P", "/R", "/UPDATE", "/ARGS", *map(echapper_nsis, arguments)])
            # The refused package left nothing behind: this is the only folder.
            self.assertEqual(os.listdir(temporaire), [os.path.basename(dossier)])


if __name__ == "__main__":
    harnais.principal()
