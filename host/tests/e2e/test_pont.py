"""The page bridge in the real web view: commands, events, channels, both transports."""
import harnais
from harnais import GestionnaireFenetres, Hote, unittest

# A page of another origin that posts a text the host cannot read on the message channel, with
# its own console.error standing in for any function of the page the host might call.
PAGE_DISTANTE = b"""<!doctype html><html><head><meta charset="utf-8"><script>
console.error = function (texte) { console.log("DISTANT ERREUR " + texte); };
window.webkit.messageHandlers.hoteBureau.postMessage("{pas du json");
setTimeout(function () { console.log("DISTANT FIN"); }, 1500);
</script></head><body>ailleurs</body></html>"""



class Pont(unittest.TestCase):
    def scenario(self, nom):
        with GestionnaireFenetres(), Hote(programme=harnais.ESSAI) as hote:
            resultats = harnais.lancer_scenario(hote, nom)
            return resultats, hote

    def verifier(self, nom):
        resultats, hote = self.scenario(nom)
        harnais.verifier_resultats(self, resultats)
        return hote

    def test_pont(self):
        hote = self.verifier("pont")
        self.assertTrue(any("Couldn't find callback id 12345" in l for l in hote.toutes))
        self.assertIn("a command with a wrong invoke key was dropped", hote.erreurs)
        self.assertFalse(any("00000000000000000000" in l for l in hote.erreurs + hote.toutes))

    def test_repli(self):
        self.verifier("repli")

    def test_un_svg_ouvert_dans_un_cadre_n_execute_pas_son_script_en_ligne(self):
        resultats, hote = self.scenario("svg_essai")
        harnais.verifier_resultats(self, resultats, 2)
        self.assertTrue(any("Refused to execute a script" in l for l in hote.toutes), "\n".join(hote.toutes))

    def test_ecouteur_d_un_document_revenu_du_cache(self):
        self.verifier("retour_cache")

    def test_ecouteurs_des_documents_partis(self):
        self.verifier("borne_ecouteurs")

    def test_texte_illisible_ne_fait_rien_tourner_dans_un_document_distant(self):
        serveur = harnais.serveur_local(lambda _: (PAGE_DISTANTE, "text/html; charset=utf-8"))
        try:
            with GestionnaireFenetres(), Hote(programme=harnais.ESSAI) as hote:
                harnais.ouvrir_scenario(hote, f"repli_illisible.html?serveur={serveur.server_port}&")
                hote.attendre_ligne("DISTANT FIN")
                self.assertIn("erreur dans le document local => ok", "\n".join(hote.toutes))
                self.assertFalse([l for l in hote.toutes if "DISTANT ERREUR" in l])
        finally:
            serveur.shutdown()
            serveur.server_close()


if __name__ == "__main__":
    harnais.principal()
