#!/usr/bin/env python3
"""Writes a deterministic synthetic front-end folder shaped like the production one: 222 files,
about 27 MB plain (170 script chunks, the OCR engine scripts and its gzip model, a PDF worker, two
HTML pages with their inline scripts, 18 fonts, 21 PNG images, JSON and text files).

    generer_dossier_synthetique.py DOSSIER
"""
import gzip
import hashlib
import os
import random
import struct
import sys
import zlib

OUTIL = "_outil"  # the build tool's static folder
CHUNKS = [("outil-runtime", 1)] + [
    ("+not-found", 1), ("[id]", 13), ("[section]", 1), ("[token]", 5), ("__common", 1),
    ("_layout", 5), ("abonnement", 1), ("acces-comptables", 1), ("actualites", 1),
    ("adhesions", 1), ("affaires", 1), ("app", 1), ("assemblees", 1), ("attestations", 1),
    ("audit", 1), ("banque", 1), ("benevolat", 1), ("bons-commande", 1), ("browser", 1),
    ("budget", 1), ("cabinets", 1), ("caisse", 1), ("categories", 1), ("chauffeurs", 1),
    ("codes-promo", 1), ("coffre-documents", 1), ("compta", 1), ("conformite", 1), ("conges", 1),
    ("connexion", 1), ("console", 2), ("contrats", 1), ("courses", 1), ("courses-taxi", 1),
    ("cpam", 1), ("creneaux", 1), ("das2", 1), ("demandes", 1), ("devis", 1), ("dons", 2),
    ("ecarts-horaires", 1), ("echeances", 1), ("emargement", 1), ("employes", 1), ("en", 1),
    ("encaissements", 1), ("entreprise", 1), ("entreprises", 1), ("entry", 1), ("envois", 1),
    ("equipe", 1), ("evenementiel", 1), ("event", 1), ("expirations", 1), ("exploitation", 1),
    ("exports-comptables", 1), ("facturation", 1), ("facturation-heures", 1), ("factures", 2),
    ("flotte", 1), ("fournisseurs-generaux", 1), ("immobilisations", 1), ("import", 1),
    ("import-factures", 1), ("index", 16), ("indisponibilites", 1), ("informations", 1),
    ("inscription", 1), ("interventions", 1), ("journal", 1), ("lectureRelevePdf", 1),
    ("main-courante", 1), ("marges", 1), ("materiel", 1), ("mes-contrats", 1),
    ("mes-habilitations", 1), ("mes-rdv", 1), ("mes-vehicules", 1), ("metiers", 1),
    ("mission-isolee", 1), ("missions-isolees", 1), ("modeles-factures", 1), ("mon-espace", 1),
    ("moteurChampRecherche", 1), ("newsletter", 1), ("notes-frais", 1), ("notifications", 1),
    ("parametres", 1), ("parametres-astreinte", 1), ("parametres-habilitations", 1),
    ("parametres-rh", 1), ("parrainage", 2), ("path", 1), ("pdf", 1), ("personnes", 1),
    ("pieces", 1), ("pipeline", 1), ("planning", 1), ("plans", 1), ("pointage", 1),
    ("portail-client", 1), ("prepaie", 1), ("profil", 1), ("qualite", 1), ("rapports-clients", 1),
    ("recherche", 1), ("recyclages", 1), ("registre-personnel", 1), ("reglages", 1),
    ("regles", 1), ("relances", 1), ("reprise", 1), ("reservations", 1), ("rome", 1),
    ("rondes", 1), ("sessions", 1), ("subventions", 1), ("support", 1), ("tableau-de-bord", 1),
    ("taches", 1), ("tarifs", 1), ("tickets-z", 1), ("tresorerie-previsionnelle", 1),
    ("vehicules", 2), ("veille", 1), ("ventes-restaurant", 1), ("versements", 1),
    ("vie-statutaire", 1), ("xlsx", 1),
]

MOTS = ("facture devis client contact montant date echeance statut brouillon emise payee "
        "tenant entreprise utilisateur role permission planning conges salarie contrat "
        "tresorerie banque operation releve rapprochement export comptable journal").split()
MOTS_CLES = ("function return const let var if else for while new this null true false "
             "typeof instanceof void await async case break switch default throw try catch").split()


def ecrire(racine, cle, octets):
    chemin = os.path.join(racine, *cle.strip("/").split("/"))
    os.makedirs(os.path.dirname(chemin), exist_ok=True)
    with open(chemin, "wb") as f:
        f.write(octets)


def hachage(alea):
    return "%032x" % alea.getrandbits(128)


def javascript(alea, taille):
    """Minified-looking script text: short identifiers, keywords, French strings, numbers."""
    identifiants = ["".join(alea.choice("abcdefghijklmnopqrstuvwxyzABCDEFGHIJ_$") for _ in range(alea.randint(1, 3)))
                    for _ in range(120)]
    morceaux = []
    total = 0
    while total < taille:
        forme = alea.random()
        if forme < 0.35:
            t = f"{alea.choice(MOTS_CLES)} {alea.choice(identifiants)}"
        elif forme < 0.55:
            t = f"{alea.choice(identifiants)}.{alea.choice(identifiants)}({alea.choice(identifiants)},{alea.randint(0, 9999)})"
        elif forme < 0.7:
            t = f'"{alea.choice(MOTS)}_{alea.choice(MOTS)}"'
        elif forme < 0.85:
            t = f"{alea.choice(identifiants)}={alea.choice(identifiants)}=>{{{alea.choice(identifiants)}}}"
        else:
            t = f"[{alea.randint(0, 255)},{alea.randint(0, 65535)}]"
        t += alea.choice(";,;\n")
        morceaux.append(t)
        total += len(t)
    return "".join(morceaux).encode()[:taille]


def base64_wasm(alea, taille):
    """A script carrying a WebAssembly module as base64, as the OCR engine builds do."""
    import base64
    # Lengths in threes keep the base64 aligned on the motifs, as compressible as the binary.
    motifs = [alea.randbytes(3 * alea.randint(1, 4)) for _ in range(120)]
    binaire = bytearray()
    while len(binaire) < taille * 3 // 4:
        binaire += alea.choice(motifs) if alea.random() < 0.9 else alea.randbytes(3)
    enveloppe = javascript(alea, 40_000)
    return enveloppe + b'var wasmBinary="' + base64.b64encode(bytes(binaire))[: taille - len(enveloppe) - 18] + b'";\n'


def png(alea, taille):
    def morceau(type_, donnees):
        return struct.pack(">I", len(donnees)) + type_ + donnees + struct.pack(">I", zlib.crc32(type_ + donnees))
    idat = zlib.compress(alea.randbytes(taille), 1)[: taille]
    return (b"\x89PNG\r\n\x1a\n" + morceau(b"IHDR", struct.pack(">IIBBBBB", 256, 256, 8, 6, 0, 0, 0))
            + morceau(b"IDAT", idat) + morceau(b"IEND", b""))


def police(alea, signature, taille):
    return signature + b"\x00\x01\x00\x00" + struct.pack(">I", taille) + alea.randbytes(taille - 12)


FILET = """
(function () {
  var montree = false;
  window.__velmarPageDemarree = function () { montree = true; };
  function carte(detail) {
    if (montree || document.getElementById('erreur-demarrage')) return;
    var s = document.createElement('section');
    s.id = 'erreur-demarrage';
    s.textContent = 'Velmar n\\u2019a pas pu d\\u00e9marrer : ' + detail;
    document.body.replaceChildren(s);
  }
  window.addEventListener('error', function (e) {
    var c = e.target;
    if (c && c.tagName === 'SCRIPT') carte('fichier introuvable ' + c.getAttribute('src'));
    else if (e.message) carte(e.message);
  }, true);
})();
"""


def principal():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    racine = sys.argv[1]
    alea = random.Random(20240601)
    fichiers = 0

    def poser(cle, octets):
        nonlocal fichiers
        ecrire(racine, cle, octets)
        fichiers += 1

    cles_chunks = []
    for nom, nombre in CHUNKS:
        for _ in range(nombre):
            cle = f"/{OUTIL}/static/js/web/{nom}-{hachage(alea)}.js"
            taille = {"outil-runtime": 40_000, "__common": 1_900_000, "entry": 1_100_000}.get(
                nom, int(min(400_000, alea.lognormvariate(9.4, 0.9))))
            poser(cle, javascript(alea, taille))
            cles_chunks.append((nom, cle))
    demarrage = [c for n, c in cles_chunks if n in ("outil-runtime", "__common", "entry")]

    poser("/tesseract/worker.min.js", javascript(alea, 110_000))
    for variante in ("lstm", "simd-lstm", "relaxedsimd-lstm"):
        poser(f"/tesseract/core/tesseract-core-{variante}.wasm.js", base64_wasm(alea, 3_300_000))
    poser("/tesseract/lang/fra.traineddata.gz", gzip.compress(alea.randbytes(8 * 1024 * 1024), 1, mtime=0))
    poser("/pdf.worker.min.mjs", javascript(alea, 1_000_000))

    scripts = "".join(f'<script src="{c}" defer="defer"></script>' for c in demarrage)
    poser("/index.html", (
        '<!DOCTYPE html><html lang="fr"><head><meta charset="utf-8"><title>Velmar</title>'
        f'<link rel="icon" href="/favicon.ico"><script>{FILET}</script>{scripts}</head>'
        '<body><div id="root"></div></body></html>').encode())
    poser("/retour/index.html", (
        '<!DOCTYPE html><html lang="fr"><head><meta charset="utf-8"><title>Opération enregistrée</title>'
        '</head><body><h1>Opération enregistrée</h1><a href="velmar://">Revenir</a></body></html>').encode())

    for image in ("velmar-logo-dark-800", "velmar-logo-light-800", "velmar-symbol-hd-512"):
        poser(f"/assets/assets/brand/{image}.{hachage(alea)}.png", png(alea, 90_000))
    paquet = "/assets/node_modules/routeur/build/assets"
    for image in ("arrow_down", "error", "file", "forward", "pkg", "sitemap", "unmatched"):
        poser(f"{paquet}/{image}.{hachage(alea)}.png", png(alea, 4_000))
    # 18 router images in all: the first ten icon and density pairs, then the search icon.
    paires = [(i, d) for i in ("back-icon", "back-icon-mask", "clear-icon", "close-icon")
              for d in ("", "@2x", "@3x", "@4x")][:10]
    for image, densite in paires:
        poser(f"{paquet}/elements/{image}.{hachage(alea)}{densite}.png", png(alea, 1_500 * max(1, len(densite))))
    poser(f"{paquet}/elements/search-icon.{hachage(alea)}.png", png(alea, 3_000))

    for famille in ("inter", "lato", "lora", "merriweather", "montserrat", "opensans", "playfair", "poppins"):
        for graisse in ("400", "700"):
            poser(f"/assets/assets/polices/{famille}-{graisse}.{hachage(alea)}.woff", police(alea, b"wOFF", 45_000))
    for graisse in ("700", "800"):
        poser(f"/assets/assets/polices/jakarta-{graisse}.{hachage(alea)}.woff2", police(alea, b"wOF2", 30_000))

    poser("/metadata.json", b'{"version":0,"bundler":"outil"}')
    poser("/.well-known/assetlinks.json", b'[{"relation":["delegate_permission/common.handle_all_urls"]}]')
    poser("/.well-known/apple-app-site-association", b'{"applinks":{"details":[{"paths":["/retour/*","/lien/*"]}]}}')
    poser("/.well-known/security.txt", b"Contact: mailto:securite@example.org\nExpires: 2030-01-01T00:00:00Z\n")
    poser("/favicon.ico", b"\x00\x00\x01\x00\x01\x00" + alea.randbytes(1_000))

    total = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(racine) for f in fs)
    print(f"{fichiers} files, {total} bytes in {racine}")


if __name__ == "__main__":
    principal()
