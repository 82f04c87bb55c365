// The event service driven by a series of page commands (listen, unlisten, emit, emit_to) from
// two web views, each a real JavaScript engine running the bridge's own page scripts. After
// every emission each page's handlers must have received exactly the listeners due, in order,
// with the payload the host was given.
//
// Input: a JSON array of [command, arguments, web view (0 or 1)].
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "moteur_js.hpp"
#include "noyau/pont/evenements.hpp"
#include "noyau/pont/invocation.hpp"
#include "noyau/pont/litteral_js.hpp"
#include "noyau/scripts/scripts.hpp"
#include "propriete.hpp"

namespace {

using namespace velmar;
using pont::Json;

using velmar::fuzz::verifier;

// Each page is a fresh global scope of the one engine.
class Page : public fuzz::ContexteJs {
  public:
    Page() {
        executer(
            "var window = globalThis; var recu = [];"
            "var console = {warn: function () {}, error: function () {}, log: function () {}};"
            "window.__HOTE_BUREAU__ = {plugins: {}};"
            "var location = {origin: 'velmar://localhost'}; window.frames = [];");
        executer(std::string(scripts::texte("pont_coeur.js")));
        executer("(function () { " + std::string(scripts::texte("pont_evenements.js")) + " })();");
    }
};

struct Pages final : pont::Evaluateur {
    std::map<std::string, Page> pages;
    void evaluer(const std::string& webview, std::string script) override {
        const auto r = pages.at(webview).executer(script);
        verifier(r.empty() || r[0] != '!', "the host's scripts run without an exception");
    }
    std::vector<std::string> webviews() const override { return {"main", "autre"}; }
    const std::vector<std::string>& origines_locales() const override {
        static const std::vector<std::string> origines = {"velmar://localhost"};
        return origines;
    }
};

struct ExecuteurImmediat final : execution::Executeur {
    void poster(std::function<void()> travail) override { travail(); }
};

struct Ecouteur {
    std::uint32_t id;
    std::string webview;
    std::string nom;
    pont::CibleEvenement cible;
    std::uint32_t rappel;
};

// A targeted emission reaches the listeners of any target, those aimed at any target, and
// those whose target names the same label (a bare label stands for any kind but the app).
bool entend(const pont::CibleEvenement& ecoute, const pont::CibleEvenement& visee) {
    using G = pont::CibleEvenement::Genre;
    if (ecoute.genre == G::Any || visee.genre == G::Any) return true;
    if (ecoute.genre == G::App || visee.genre == G::App) return ecoute.genre == visee.genre;
    if (ecoute.label != visee.label) return false;
    return ecoute.genre == visee.genre || ecoute.genre == G::AnyLabel || visee.genre == G::AnyLabel;
}

}  // namespace

// The engine is not instrumented: its own allocations and its helper threads' locking are
// beyond what the sanitizers can follow.
extern "C" const char* __lsan_default_suppressions() { return "leak:libjavascriptcoregtk-4.1.so"; }
extern "C" const char* __tsan_default_suppressions() {
    return "race:libjavascriptcoregtk-4.1.so\nsignal:libjavascriptcoregtk-4.1.so";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
    const Json operations = Json::parse(donnees, donnees + taille, nullptr, false);
    if (!operations.is_array()) return 0;

    // A fresh host and fresh documents for each series.
    Pages evaluateur;
    evaluateur.pages["main"];
    evaluateur.pages["autre"];
    ExecuteurImmediat executeur;
    pont::RegistreEvenements registre(evaluateur);
    pont::ServiceEvenements service(registre, executeur);
    std::vector<Ecouteur> ecouteurs;
    std::map<std::string, std::string> recus = {{"main", "[]"}, {"autre", "[]"}};
    std::int64_t dernier_id = -1;

    for (const auto& op : operations) {
        if (!op.is_array() || op.size() != 3 || !op[0].is_string()) continue;
        const std::string commande = op[0].get<std::string>();
        const std::string webview = op[2] == 1 ? "autre" : "main";
        Page& page = evaluateur.pages.at(webview);

        const Json& args = op[1];
        // The page keeps a copy of each record: one emission hands its listeners the same object.
        if (commande == "listen" && args.is_object() && args.contains("handler") &&
            args["handler"].is_number_unsigned() && args["handler"] <= UINT32_MAX)
            page.executer("window.__HOTE_BUREAU__.callbacks.set(" + args["handler"].dump() +
                          ", function (v) { recu.push([" + args["handler"].dump() +
                          ", JSON.parse(JSON.stringify(v))]); })");

        pont::Invocation inv;
        inv.nom_complet = "plugin:event|" + commande;
        inv.commande = commande;
        inv.arguments = args;
        inv.webview = webview;
        std::optional<pont::ReponseCommande> reponse;
        inv.repondeur = std::make_shared<pont::Repondeur>(
            [&](pont::ReponseCommande r) { reponse = std::move(r); });
        if (!service.traiter(inv)) continue;
        verifier(reponse.has_value(), "every event command is answered");
        const auto* corps = std::get_if<Json>(&reponse->corps);
        verifier(corps != nullptr, "event commands answer JSON");
        if (!reponse->succes) {
            verifier(corps->is_string() &&
                         corps->get<std::string>().starts_with("invalid args `") &&
                         corps->get<std::string>().find("` for command `" + commande + "`: ") !=
                             std::string::npos,
                     "a refused event command names the argument and the command");
            continue;
        }

        if (commande == "listen") {
            verifier(corps->is_number_unsigned(), "listen answers the event id");
            const auto id = corps->get<std::uint32_t>();
            verifier(static_cast<std::int64_t>(id) > dernier_id, "event ids never repeat");
            dernier_id = id;
            ecouteurs.push_back(
                {id, webview, args["event"].get<std::string>(),
                 *pont::DecodeurArgument<pont::CibleEvenement>::decoder(args["target"]),
                 args["handler"].get<std::uint32_t>()});
        } else if (commande == "unlisten") {
            const auto nom = args["event"].get<std::string>();
            const auto id = args["eventId"].get<std::uint32_t>();
            std::erase_if(ecouteurs, [&](const Ecouteur& e) {
                return e.webview == webview && e.nom == nom && e.id == id;
            });
        } else {
            const auto nom = args["event"].get<std::string>();
            const Json charge =
                args.contains("payload") && !args["payload"].is_null() ? args["payload"] : Json();
            std::optional<pont::CibleEvenement> visee;
            if (commande == "emit_to")
                visee = *pont::DecodeurArgument<pont::CibleEvenement>::decoder(args["target"]);
            for (auto& [vue, recu] : recus) {
                std::string gabarit;
                for (const auto& e : ecouteurs) {
                    if (e.webview != vue || e.nom != nom || (visee && !entend(e.cible, *visee)))
                        continue;
                    gabarit += "[" + std::to_string(e.rappel) +
                               ", {event: " + pont::chaine_js(nom) +
                               ", payload: v, id: " + std::to_string(e.id) + "}],";
                }
                if (gabarit.empty()) continue;
                auto nouveaux =
                    evaluateur.pages.at(vue).attendu(pont::texte_json(charge), "[" + gabarit + "]");
                recu = recu == "[]" ? nouveaux
                                    : recu.substr(0, recu.size() - 1) + "," + nouveaux.substr(1);
            }
        }
        for (auto& [vue, recu] : recus)
            verifier(evaluateur.pages.at(vue).executer("JSON.stringify(recu)") == recu,
                     "each page's handlers received exactly the listeners due, in order, with "
                     "the payload sent");
    }
    return 0;
}
