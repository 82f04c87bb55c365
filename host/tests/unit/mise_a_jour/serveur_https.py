#!/usr/bin/env python3
"""A small HTTPS server on 127.0.0.1 for the updater's tests and benchmark.

Usage: serveur_https.py <folder>

Makes a throwaway certificate authority and a server certificate for 127.0.0.1 in <folder>
(ca.pem is what the tests trust), serves the files of <folder>/www, writes one JSON line per
request to <folder>/journal.jsonl and prints "PORT <n>" once it listens.

Paths:
  /www/<name>                  the file, with Content-Length
  /www/<name>?longueur=sans    the file without Content-Length (ends with the connection)
  /www/<name>?longueur=plus    the file with Content-Length written "+<n>"
  /www/<name>?coupe=1          announces 1000 bytes more than it sends, then closes
  /www/<name>?annonce=<n>      announces <n> bytes, sends the file, then closes
  /statut/<code>               that status, empty body
  /lent                        a body that trickles one byte every 50 ms (at most 30 s)
  /tete                        announces 1000 bytes, sends its head and then nothing (120 s)
  /espaces/<n>                 200 with <n> spaces made on the fly; once it stops, the journal
                               gets {"chemin": ..., "envoye": <bytes the client took>}
Anything else answers 404.
"""
import http.server
import json
import os
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse

DOSSIER = sys.argv[1]
WWW = os.path.join(DOSSIER, "www")
JOURNAL = os.path.join(DOSSIER, "journal.jsonl")
verrou_journal = threading.Lock()


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, capture_output=True)


def creer_certificats():
    ca_cle = os.path.join(DOSSIER, "ca.key")
    ca = os.path.join(DOSSIER, "ca.pem")
    cle = os.path.join(DOSSIER, "serveur.key")
    demande = os.path.join(DOSSIER, "serveur.csr")
    cert = os.path.join(DOSSIER, "serveur.pem")
    ext = os.path.join(DOSSIER, "serveur.ext")
    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
            "-nodes", "-keyout", ca_cle, "-out", ca, "-days", "2", "-subj", "/CN=Velmar test CA")
    openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", cle, "-out", demande, "-subj", "/CN=127.0.0.1")
    with open(ext, "w") as f:
        f.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                "keyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", demande, "-CA", ca, "-CAkey", ca_cle, "-CAcreateserial",
            "-out", cert, "-days", "2", "-extfile", ext)
    return cert, cle


class Gestionnaire(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def journaliser(self):
        ligne = json.dumps({"chemin": self.path, "entetes": dict(self.headers.items())})
        with verrou_journal, open(JOURNAL, "a") as f:
            f.write(ligne + "\n")

    def fin(self, statut, corps=b"", entetes=()):
        self.send_response(statut)
        for nom, valeur in entetes:
            self.send_header(nom, valeur)
        if statut != 204:
            self.send_header("Content-Length", str(len(corps)))
        self.end_headers()
        if corps:
            self.wfile.write(corps)

    def do_GET(self):
        self.journaliser()
        adresse = urllib.parse.urlsplit(self.path)
        requete = urllib.parse.parse_qs(adresse.query)
        chemin = urllib.parse.unquote(adresse.path)
        if chemin.startswith("/statut/"):
            return self.fin(int(chemin[len("/statut/"):]))
        if chemin == "/lent":
            return self.lent()
        if chemin == "/tete":
            return self.tete_seule()
        if chemin.startswith("/espaces/"):
            return self.espaces(int(chemin[len("/espaces/"):]))
        if chemin.startswith("/www/"):
            fichier = os.path.normpath(os.path.join(WWW, chemin[len("/www/"):]))
            if fichier.startswith(WWW + os.sep) and os.path.isfile(fichier):
                return self.fichier(fichier, requete)
        return self.fin(404, b"absent")

    def fichier(self, fichier, requete):
        taille = os.path.getsize(fichier)
        longueur = requete.get("longueur", [""])[0]
        coupe = "coupe" in requete
        annonce = requete.get("annonce", [""])[0]
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if longueur == "sans":
            self.send_header("Connection", "close")
            self.close_connection = True
        elif annonce:
            self.send_header("Content-Length", annonce)
            self.close_connection = True
        elif longueur == "plus":
            self.send_header("Content-Length", "+%d" % taille)
        else:
            self.send_header("Content-Length", str(taille + (1000 if coupe else 0)))
        self.end_headers()
        with open(fichier, "rb") as f:
            while True:
                morceau = f.read(1 << 20)
                if not morceau:
                    break
                self.wfile.write(morceau)
        if coupe:
            self.close_connection = True

    def lent(self):
        self.send_response(200)
        self.send_header("Content-Length", "1000000")
        self.end_headers()
        fin = time.monotonic() + 30
        try:
            while time.monotonic() < fin:
                self.wfile.write(b"x")
                self.wfile.flush()
                time.sleep(0.05)
        except OSError:
            pass
        self.close_connection = True


    def tete_seule(self):
        self.send_response(200)
        self.send_header("Content-Length", "1000")
        self.end_headers()
        self.wfile.flush()
        time.sleep(120)
        self.close_connection = True

    def espaces(self, taille):
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(taille))
        self.end_headers()
        bloc = b" " * (1 << 20)
        envoye = 0
        try:
            while envoye < taille:
                n = min(len(bloc), taille - envoye)
                self.wfile.write(bloc[:n])
                envoye += n
        except OSError:
            pass
        self.close_connection = True
        with verrou_journal, open(JOURNAL, "a") as f:
            f.write(json.dumps({"chemin": self.path, "envoye": envoye}) + "\n")


class Serveur(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        pass  # refused handshakes and clients that hang up are part of the tests


def surveiller_parent():
    # The tests own this server: when their process is gone, so is the server.
    parent = os.getppid()
    while os.getppid() == parent:
        time.sleep(0.5)
    os._exit(0)


def main():
    threading.Thread(target=surveiller_parent, daemon=True).start()
    os.makedirs(WWW, exist_ok=True)
    cert, cle = creer_certificats()
    contexte = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    contexte.load_cert_chain(cert, cle)
    serveur = Serveur(("127.0.0.1", 0), Gestionnaire)
    serveur.daemon_threads = True
    # The handshake happens in the request's thread, so a refused one blocks nobody.
    serveur.socket = contexte.wrap_socket(serveur.socket, server_side=True,
                                          do_handshake_on_connect=False)
    print("PORT %d" % serveur.server_address[1], flush=True)
    serveur.serve_forever()


if __name__ == "__main__":
    main()
