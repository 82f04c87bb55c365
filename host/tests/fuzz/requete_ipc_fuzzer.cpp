// The command channel's request reader, fed arbitrary requests: method, path, headers and body
// are cut out of the input at NUL bytes. Every outcome must be one answer or a dropped message.
#include <cstdint>
#include <string>
#include <vector>

#include "noyau/autorisations/autorisations_compilees.hpp"
#include "noyau/pont/aiguilleur.hpp"
#include "noyau/pont/arguments.hpp"
#include "noyau/pont/evenements.hpp"

namespace {

using namespace velmar;

const std::string CLE = "0123456789abcdefghij";

struct EvaluateurMuet final : pont::Evaluateur {
    void evaluer(const std::string&, std::string) override {}
    std::vector<std::string> webviews() const override { return {"main"}; }
    const std::vector<std::string>& origines_locales() const override { return origines; }
    std::vector<std::string> origines{"velmar://localhost"};
};

// Decodes a few argument kinds the services use, from whatever arrived.
struct ServiceDecodage final : pont::Service {
    std::string_view nom() const override { return "event"; }
    bool traiter(const pont::Invocation& inv) override {
        (void)pont::argument<pont::NomEvenement>(inv, "event");
        (void)pont::argument<pont::CibleEvenement>(inv, "target");
        (void)pont::argument<pont::IdCanal>(inv, "onEvent");
        (void)pont::argument<std::uint32_t>(inv, "eventId");
        (void)pont::argument_optionnel<pont::Json>(inv, "payload");
        inv.repondre(pont::ReponseCommande::ok(inv.arguments));
        return true;
    }
};

std::vector<std::string> decouper(const std::uint8_t* donnees, std::size_t taille,
                                  std::size_t parties) {
    std::vector<std::string> morceaux(1);
    for (std::size_t i = 0; i < taille; ++i) {
        if (donnees[i] == 0 && morceaux.size() < parties)
            morceaux.emplace_back();
        else
            morceaux.back() += static_cast<char>(donnees[i]);
    }
    morceaux.resize(parties);
    return morceaux;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
    static EvaluateurMuet evaluateur;
    static pont::MagasinDonnees magasin;
    static ServiceDecodage service;
    static pont::Aiguilleur aiguilleur = [] {
        pont::Aiguilleur a({
            .cle = CLE,
            .autorisations = std::make_shared<autorisations::Autorisations>(
                autorisations::autorisations_compilees()),
            .est_locale =
                [](const url::Url& u) { return u.schema == "velmar" && u.hote == "localhost"; },
            .magasin = &magasin,
            .evaluateur = &evaluateur,
        });
        return a;
    }();
    static bool pret = [] {
        aiguilleur.enregistrer(service);
        return true;
    }();
    (void)pret;

    // method, path, callback, error, origin, key (or "=" for the right one), content type, body
    auto m = decouper(donnees, taille, 8);
    pont::RequeteIpc requete;
    requete.methode = m[0];
    requete.chemin = m[1];
    const std::string cle = m[5] == "=" ? CLE : m[5];
    requete.entete = [&](std::string_view nom) -> std::optional<std::string> {
        if (nom == pont::ENTETE_RAPPEL) return m[2];
        if (nom == pont::ENTETE_ERREUR) return m[3];
        if (nom == "Origin") return m[4];
        if (nom == pont::ENTETE_CLE) return cle;
        if (nom == "Content-Type") return m[6];
        return std::nullopt;
    };
    requete.corps = [&]() -> std::optional<pont::Octets> {
        return pont::Octets(m[7].begin(), m[7].end());
    };
    int reponses = 0;
    const auto issue = aiguilleur.traiter_requete(requete, [&](pont::ReponseIpc) { ++reponses; });
    if (issue == pont::Issue::EnCours && reponses != 1) __builtin_trap();
    if (issue == pont::Issue::Abandonnee && reponses != 0) __builtin_trap();

    // The same bytes as a fallback message.
    aiguilleur.traiter_repli(std::string(reinterpret_cast<const char*>(donnees), taille), m[4],
                             "main");
    return 0;
}
