// The command channel's request reader, fed arbitrary requests: method, path, headers and body
// are cut out of the input at NUL bytes. Every outcome must be one answer or a dropped message.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "noyau/autorisations/autorisations_compilees.hpp"
#include "noyau/pont/aiguilleur.hpp"
#include "noyau/pont/arguments.hpp"
#include "noyau/pont/evenements.hpp"
#include "noyau/pont/json_borne.hpp"
#include "noyau/pont/litteral_js.hpp"
#include "noyau/pont/origines.hpp"

namespace {

using namespace velmar;

const std::string CLE = "0123456789abcdefghij";

const std::vector<std::string> ORIGINES = pont::origines_locales("velmar", {"velmar", "ipc"});

// Counts the answers the fallback route delivers, by the page callback they are meant for.
struct EvaluateurMuet final : pont::Evaluateur {
    void evaluer(const std::string&, std::string script) override {
        // Whatever is written into a script stays on one line of it.
        if (script.find('\xE2') != std::string::npos &&
            (script.find("\xE2\x80\xA8") != std::string::npos ||
             script.find("\xE2\x80\xA9") != std::string::npos))
            __builtin_trap();
    }
    std::vector<std::string> webviews() const override { return {"main"}; }
    const std::vector<std::string>& origines_locales() const override { return ORIGINES; }
    void evaluer_pour_rappel(const std::string& webview, std::uint32_t rappel,
                             std::string_view corps, bool sinon_haut) override {
        rappels.push_back(rappel);
        Evaluateur::evaluer_pour_rappel(webview, rappel, corps, sinon_haut);
    }
    std::vector<std::uint32_t> rappels;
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
            .est_locale = [](const url::Url& u) { return pont::est_origine_locale(u, ORIGINES); },
            .magasin = &magasin,
            .evaluateur = &evaluateur,
            .avis_document = nullptr,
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

    // The same bytes as a fallback message, whose sender is judged by the web view's address.
    evaluateur.rappels.clear();
    aiguilleur.traiter_repli(std::string(reinterpret_cast<const char*>(donnees), taille), m[4],
                             "main");
    if (evaluateur.rappels.size() > 1) __builtin_trap();

    // The pieces as a fallback message: with the right key every well-formed message gets exactly
    // one answer, to one of its two callbacks; with any other key, none.
    const std::string message = "{\"cmd\":" + pont::chaine_js(m[1]) + ",\"callback\":" + m[2] +
                                ",\"error\":" + m[3] + ",\"payload\":" + m[7] +
                                ",\"options\":" + m[6] + ",\"cle\":" + pont::chaine_js(cle) + "}";
    evaluateur.rappels.clear();
    aiguilleur.traiter_repli(message, m[4], "main");
    const auto lu = pont::analyser_message(message);
    const auto champ = [&](const char* nom) -> const pont::Json& {
        static const pont::Json absent;
        if (!lu || !lu->valeur.is_object()) return absent;
        const auto c = lu->valeur.find(nom);
        return c == lu->valeur.end() ? absent : *c;
    };
    const auto id = [&](const char* nom) -> std::optional<std::uint32_t> {
        const auto& c = champ(nom);
        if (!c.is_number_unsigned() || c.get<std::uint64_t>() > UINT32_MAX) return std::nullopt;
        return c.get<std::uint32_t>();
    };
    const auto rappel = id("callback"), erreur = id("error");
    // The bridge's notice of a document's listeners is never answered either.
    if (!champ("cmd").is_string() || !rappel || !erreur || champ("cle") != CLE ||
        champ("cmd") == pont::COMMANDE_ECOUTEURS_DOCUMENT) {
        if (!evaluateur.rappels.empty()) __builtin_trap();
    } else {
        if (evaluateur.rappels.size() != 1) __builtin_trap();
        if (evaluateur.rappels[0] != *rappel && evaluateur.rappels[0] != *erreur) __builtin_trap();
    }

    // Large answers wait in the store for a fetch that never comes here.
    static std::uint32_t vide_jusqua = 0;
    for (const auto dernier = magasin.deposer(pont::Json()); vide_jusqua <= dernier; ++vide_jusqua)
        (void)magasin.retirer(vide_jusqua);
    return 0;
}
