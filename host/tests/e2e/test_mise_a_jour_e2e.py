"""The updater in the real web view against a local HTTPS server: the check's answer, a refused
signature the host survives, an install step that says it is not available here, and checks held
by a silent server that hold nothing else."""
import base64
import json
import os
import re
import shutil
import subprocess
import tempfile
import time

import harnais
from bureau import Bureau
from harnais import GestionnaireFenetres, Hote, unittest

SERVEUR = os.path.join(os.environ["VELMAR_RACINE"], "host", "tests", "unit", "mise_a_jour", "serveur_https.py")
# Proxies of the environment would take loopback traffic elsewhere.
INSTALLATION_INDISPONIBLE = "Installing updates is not available on this system"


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
            arguments = ["--maj-point", serveur.base + "/www/latest.json", "--maj-cle", serveur.pubkey,
                         "--maj-ca", serveur.autorite]
            env = harnais.sans_proxy(os.environ)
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

                self.assertEqual(harnais.message(hote, "REPONSE erreur "), INSTALLATION_INDISPONIBLE)
                harnais.verifier_resultats(self, harnais.resultats(hote), 4)
                self.assertIsNone(hote.processus.poll(), "the host went away")

            evenements = [json.loads(l.split("EVENEMENT installation ", 1)[1]) for l in hote.toutes
                          if "EVENEMENT installation " in l]
            self.assertEqual(evenements[0], {"event": "Started", "data": {"contentLength": len(paquet)}})
            self.assertEqual(evenements[-1], {"event": "Finished"})
            pieces = evenements[1:-1]
            self.assertGreater(len(pieces), 1)
            self.assertTrue(all(list(m) == ["event", "data"] and m["event"] == "Progress" for m in pieces), pieces)
            self.assertEqual(sum(m["data"]["chunkLength"] for m in pieces), len(paquet))
            # Nothing was written for an installation, refused or not.
            self.assertEqual(os.listdir(temporaire), [])

    def test_controleur_de_la_page(self):
        with ServeurMiseAJour() as serveur, GestionnaireFenetres():
            chemin = serveur.deposer("paquet.exe", b"MZ" + os.urandom(64 * 1024))
            signature = serveur.signer(chemin)
            serveur.manifeste({"version": "1.6.0", "platforms": {
                "linux-x86_64": {"url": f"{serveur.base}/www/paquet.exe", "signature": signature}}})
            temporaire = os.path.join(serveur.racine, "tmp")
            os.makedirs(temporaire)
            env = harnais.sans_proxy(os.environ)
            env["TMPDIR"] = temporaire
            arguments = ["--maj-point", serveur.base + "/www/latest.json", "--maj-cle", serveur.pubkey,
                         "--maj-ca", serveur.autorite]
            with Hote(*arguments, programme=harnais.ESSAI, env=env) as hote:
                harnais.ouvrir_scenario(hote, "controleur_maj")
                harnais.verifier_resultats(self, harnais.resultats(hote), 2)
            self.assertEqual(os.listdir(temporaire), [])

    def test_controleur_sans_paquet_pour_ce_systeme(self):
        with ServeurMiseAJour() as serveur, GestionnaireFenetres():
            # Windows packages only: this system's key is not among them.
            entree = {"url": f"{serveur.base}/www/paquet.exe", "signature": "c2ln"}
            serveur.manifeste({"version": "1.6.0", "platforms": {"windows-x86_64-nsis": entree,
                                                                 "windows-x86_64": entree}})
            env = harnais.sans_proxy(os.environ)
            arguments = ["--maj-point", serveur.base + "/www/latest.json", "--maj-cle", serveur.pubkey,
                         "--maj-ca", serveur.autorite]
            with Hote(*arguments, programme=harnais.ESSAI, env=env) as hote:
                harnais.ouvrir_scenario(hote, "controleur_maj_sans_paquet")
                harnais.verifier_resultats(self, harnais.resultats(hote), 1)

    def test_verifications_sans_reponse_ne_retiennent_rien_d_autre(self):
        with harnais.point_muet() as point, Bureau() as bureau, GestionnaireFenetres():
            env = harnais.sans_proxy(bureau.env)
            with Hote("--maj-point", point, programme=harnais.ESSAI, env=env) as hote:
                harnais.ouvrir_scenario(hote, "mise_a_jour_attente")
                harnais.verifier_resultats(self, harnais.resultats(hote), 1)
                latences = [l.split("LATENCE ", 1)[1] for l in hote.toutes if "LATENCE " in l]
                print("\nwith eight checks held (ms):\n" + "\n".join(latences))
            self.assertEqual(bureau.attendre_ouvertures(1), [["https://exemple.test/attente"]])

    def test_aucune_commande_de_mise_a_jour_n_attend_les_autres(self):
        with ServeurMiseAJour() as serveur, Bureau() as bureau, GestionnaireFenetres():
            # The server sends each check the head of its answer and then nothing.
            env = harnais.sans_proxy(bureau.env)
            arguments = ["--maj-point", serveur.base + "/tete", "--maj-cle", serveur.pubkey,
                         "--maj-ca", serveur.autorite]
            with Hote(*arguments, programme=harnais.ESSAI, env=env) as hote:
                fenetre = harnais.ouvrir_scenario(hote, "mise_a_jour_simultanees")
                harnais.verifier_resultats(self, harnais.resultats(hote), 1)
                latences = [l.split("LATENCE ", 1)[1] for l in hote.toutes if "LATENCE " in l]
                print("\nwith ten checks held (ms):\n" + "\n".join(latences))
                # Closing with the ten checks still in flight ends their transfers.
                debut = time.monotonic()
                harnais.fermer(fenetre)
                self.assertEqual(hote.processus.wait(timeout=20 * harnais.LENTEUR), 0)
                print("close to exit with ten checks in flight: %.0f ms" % ((time.monotonic() - debut) * 1000))


if __name__ == "__main__":
    harnais.principal()
