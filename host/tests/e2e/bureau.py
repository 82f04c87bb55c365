"""A desktop of the test's own: a home, a downloads folder and a default handler that records what
it is asked to open, all through the XDG settings of the launched program's environment."""
import json
import os
import shutil
import tempfile
import time

import harnais

# The kinds the recording handler stands for: web and mail addresses, PDF files and folders.
TYPES = ["x-scheme-handler/https", "x-scheme-handler/http", "x-scheme-handler/mailto",
         "x-scheme-handler/tel", "application/pdf", "inode/directory"]

# Variables through which xdg-open would pick a desktop's own opener instead of the default handler.
VARIABLES_BUREAU = ["XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                    "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID", "LXQT_SESSION_CONFIG",
                    "BROWSER"]


class Bureau:
    def __enter__(self):
        self.racine = tempfile.mkdtemp(prefix="velmar-bureau-")
        self.maison = os.path.join(self.racine, "maison")
        self.config = os.path.join(self.racine, "config")
        self.donnees = os.path.join(self.racine, "donnees")
        self.journal = os.path.join(self.racine, "journal")
        for dossier in (self.maison, self.config, os.path.join(self.donnees, "applications")):
            os.makedirs(dossier)
        self.telechargements = self.nouveau_dossier("Téléchargements")

        enregistreur = os.path.join(self.racine, "enregistreur")
        with open(enregistreur, "w") as f:
            f.write("#!/usr/bin/python3\nimport json, sys\n"
                    f"with open({self.journal!r}, 'a') as j:\n"
                    "    j.write(json.dumps(sys.argv[1:]) + '\\n')\n")
        os.chmod(enregistreur, 0o755)
        with open(os.path.join(self.donnees, "applications", "velmar-enregistreur.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Enregistreur\n"
                    f"Exec={enregistreur} %u\nMimeType={';'.join(TYPES)};\n")
        with open(os.path.join(self.config, "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\n" + "".join(f"{t}=velmar-enregistreur.desktop\n" for t in TYPES))

        self.env = {k: v for k, v in os.environ.items() if k not in VARIABLES_BUREAU}
        self.env.update(HOME=self.maison, XDG_CONFIG_HOME=self.config, XDG_DATA_HOME=self.donnees,
                        XDG_CURRENT_DESKTOP="X-Generic")
        return self

    def nouveau_dossier(self, nom):
        """Makes a folder and declares it the user's downloads folder, as the desktop does."""
        dossier = os.path.join(self.racine, nom)
        os.makedirs(dossier, exist_ok=True)
        with open(os.path.join(self.config, "user-dirs.dirs"), "w") as f:
            f.write(f'# written by the test\nXDG_DOWNLOAD_DIR="{dossier}"\n')
        return dossier

    def ouvertures(self):
        """The argument lists the default handler has received so far, in order."""
        if not os.path.exists(self.journal):
            return []
        with open(self.journal) as f:
            return [json.loads(ligne) for ligne in f if ligne.strip()]

    def attendre_ouvertures(self, nombre, delai=20.0):
        fin = time.monotonic() + delai * harnais.LENTEUR
        while time.monotonic() < fin:
            if len(self.ouvertures()) >= nombre:
                return self.ouvertures()
            time.sleep(0.1)
        raise AssertionError(f"the handler was called {len(self.ouvertures())} times, not {nombre}: "
                             f"{self.ouvertures()}")

    def __exit__(self, *_):
        shutil.rmtree(self.racine, ignore_errors=True)
