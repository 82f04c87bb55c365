#!/usr/bin/env python3
"""Writes the tiny fonts and image of the test pages: a two-glyph TrueType font wrapped as WOFF
(zlib) and as WOFF2 (Brotli, null transforms), and a 2 × 2 PNG. Run once; the outputs are kept
in pages/."""
import ctypes
import ctypes.util
import os
import struct
import zlib

ICI = os.path.dirname(os.path.abspath(__file__))


def somme(donnees):
    donnees += b"\0" * (-len(donnees) % 4)
    return sum(struct.unpack(">%dI" % (len(donnees) // 4), donnees)) & 0xFFFFFFFF


def police_truetype(famille):
    carre = struct.pack(">hhhhh", 1, 100, 0, 900, 700) + struct.pack(">H", 3) + struct.pack(">H", 0)
    carre += bytes([1, 1, 1, 1])  # four on-curve points, long coordinates
    carre += struct.pack(">hhhh", 100, 800, 0, -800) + struct.pack(">hhhh", 0, 700, 0, -700)
    carre += b"\0" * (-len(carre) % 4)
    tables = {}
    tables[b"head"] = struct.pack(">IIIIHHqqhhhhHHhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0x000B,
                                  1000, 0, 0, 0, 0, 1000, 800, 0, 8, 2, 0, 0)
    tables[b"hhea"] = struct.pack(">IhhhHhhhhhhhhhhhH", 0x00010000, 800, -200, 0, 1000, 0, 0, 900,
                                  1, 0, 0, 0, 0, 0, 0, 0, 2)
    tables[b"maxp"] = struct.pack(">IHHHHHHHHHHHHHH", 0x00010000, 2, 4, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0)
    tables[b"OS/2"] = (struct.pack(">HhHHHhhhhhhhhhhh", 3, 1000, 400, 5, 0, 650, 600, 0, 75, 650, 600,
                                   0, 350, 50, 250, 0) + bytes(10) + bytes(16) + b"VELM"
                       + struct.pack(">HHHhhhHH", 0x40, 0x20, 0x7A, 800, -200, 0, 800, 200)
                       + bytes(8) + struct.pack(">hhHHH", 500, 700, 0, 0x20, 0))
    tables[b"hmtx"] = struct.pack(">HhHh", 1000, 0, 1000, 100)
    # Format 4: every character from space to "z" shows the square.
    segments = [(0x20, 0x7A, 1 - 0x20), (0xFFFF, 0xFFFF, 1)]
    n = len(segments)
    format4 = struct.pack(">HHHHHHH", 4, 16 + 8 * n, 0, 2 * n, 2, 0, 2 * n - 2)
    format4 += b"".join(struct.pack(">H", fin) for _, fin, _ in segments) + b"\0\0"
    format4 += b"".join(struct.pack(">H", debut) for debut, _, _ in segments)
    format4 += b"".join(struct.pack(">h", ((delta + 0x8000) % 0x10000) - 0x8000) for _, _, delta in segments)
    format4 += b"\0\0" * n
    tables[b"cmap"] = struct.pack(">HHHHI", 0, 1, 3, 1, 12) + format4
    tables[b"loca"] = struct.pack(">HHH", 0, 0, len(carre) // 2)
    tables[b"glyf"] = carre
    noms = [(1, famille), (2, "Regular"), (4, famille + " Regular"), (6, famille.replace(" ", ""))]
    chaines = [texte.encode("utf-16-be") for _, texte in noms]
    enregistrements = b""
    decalage = 0
    for (id_, _), chaine in zip(noms, chaines):
        enregistrements += struct.pack(">HHHHHH", 3, 1, 0x409, id_, len(chaine), decalage)
        decalage += len(chaine)
    tables[b"name"] = struct.pack(">HHH", 0, len(noms), 6 + 12 * len(noms)) + enregistrements + b"".join(chaines)
    tables[b"post"] = struct.pack(">IIhhIIIII", 0x00030000, 0, -100, 50, 0, 0, 0, 0, 0)
    return dict(sorted(tables.items()))


def sfnt(tables):
    n = len(tables)
    entree = 1 << (n.bit_length() - 1)
    entete = struct.pack(">IHHHH", 0x00010000, n, entree * 16, n.bit_length() - 1, n * 16 - entree * 16)
    repertoire, corps = b"", b""
    decalage = 12 + 16 * n
    for etiquette, donnees in tables.items():
        repertoire += struct.pack(">4sIII", etiquette, somme(donnees), decalage + len(corps), len(donnees))
        corps += donnees + b"\0" * (-len(donnees) % 4)
    return entete + repertoire + corps


def woff(tables):
    n = len(tables)
    sfnt_taille = 12 + 16 * n + sum(len(d) + (-len(d) % 4) for d in tables.values())
    repertoire, corps = b"", b""
    decalage = 44 + 20 * n
    for etiquette, donnees in tables.items():
        compresse = zlib.compress(donnees, 9)
        if len(compresse) >= len(donnees):
            compresse = donnees
        repertoire += struct.pack(">4sIIII", etiquette, decalage + len(corps), len(compresse), len(donnees), somme(donnees))
        corps += compresse + b"\0" * (-len(compresse) % 4)
    total = 44 + len(repertoire) + len(corps)
    return struct.pack(">IIIHHIHHIIIII", 0x774F4646, 0x00010000, total, n, 0, sfnt_taille, 1, 0, 0, 0, 0, 0, 0) + repertoire + corps


def base128(valeur):
    octets = [valeur & 0x7F]
    valeur >>= 7
    while valeur:
        octets.insert(0, 0x80 | (valeur & 0x7F))
        valeur >>= 7
    return bytes(octets)


def brotli(donnees):
    bibliotheque = ctypes.CDLL(ctypes.util.find_library("brotlienc") or "libbrotlienc.so.1")
    taille = ctypes.c_size_t(len(donnees) + 1024)
    sortie = ctypes.create_string_buffer(taille.value)
    if not bibliotheque.BrotliEncoderCompress(11, 22, 0, ctypes.c_size_t(len(donnees)), donnees,
                                              ctypes.byref(taille), sortie):
        raise RuntimeError("brotli")
    return sortie.raw[: taille.value]


def woff2(tables):
    connues = {b"cmap": 0, b"head": 1, b"hhea": 2, b"hmtx": 3, b"maxp": 4, b"name": 5, b"OS/2": 6,
               b"post": 7, b"glyf": 10, b"loca": 11}
    repertoire, flux = b"", b""
    for etiquette, donnees in tables.items():
        # glyf and loca with transform version 3: stored as they are.
        version = 3 << 6 if etiquette in (b"glyf", b"loca") else 0
        repertoire += bytes([connues[etiquette] | version]) + base128(len(donnees))
        flux += donnees
    compresse = brotli(flux)
    n = len(tables)
    sfnt_taille = 12 + 16 * n + sum(len(d) + (-len(d) % 4) for d in tables.values())
    total = 48 + len(repertoire) + len(compresse)
    total += -total % 4
    entete = struct.pack(">IIIHHIIHHIIIII", 0x774F4632, 0x00010000, total, n, 0, sfnt_taille, len(compresse),
                         1, 0, 0, 0, 0, 0, 0)
    fichier = entete + repertoire + compresse
    return fichier + b"\0" * (total - len(fichier))


def png():
    def morceau(type_, donnees):
        return struct.pack(">I", len(donnees)) + type_ + donnees + struct.pack(">I", zlib.crc32(type_ + donnees))
    lignes = b"\0" + b"\x1f\x5e\xff\xff" * 2 + b"\0" + b"\xff\xff\xff\xff" * 2
    return (b"\x89PNG\r\n\x1a\n" + morceau(b"IHDR", struct.pack(">IIBBBBB", 2, 2, 8, 6, 0, 0, 0))
            + morceau(b"IDAT", zlib.compress(lignes)) + morceau(b"IEND", b""))


def principal():
    pages = os.path.join(ICI, "pages")
    with open(os.path.join(pages, "polices", "essai.woff"), "wb") as f:
        f.write(woff(police_truetype("Essai Woff")))
    with open(os.path.join(pages, "polices", "essai.woff2"), "wb") as f:
        f.write(woff2(police_truetype("Essai Woff2")))
    with open(os.path.join(pages, "images", "point.png"), "wb") as f:
        f.write(png())


if __name__ == "__main__":
    principal()
