"""The page bridge in the real web view: commands, events, channels, both transports."""
import harnais
from harnais import GestionnaireFenetres, Hote, unittest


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


if __name__ == "__main__":
    harnais.principal()
