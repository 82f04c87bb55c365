#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "noyau/autorisations/autorisations.hpp"
#include "noyau/pont/canaux.hpp"
#include "noyau/pont/evaluateur.hpp"
#include "noyau/pont/service.hpp"
#include "noyau/url/url.hpp"

namespace velmar::pont {

inline constexpr const char* ENTETE_RAPPEL = "Hote-Bureau-Callback";
inline constexpr const char* ENTETE_ERREUR = "Hote-Bureau-Error";
inline constexpr const char* ENTETE_CLE = "Hote-Bureau-Invoke-Key";
inline constexpr const char* ENTETE_REPONSE = "Hote-Bureau-Reponse";
// The bridge's own notice, on the message channel, of a document's listeners leaving or coming
// back with it: no page command, never answered.
inline constexpr const char* COMMANDE_ECOUTEURS_DOCUMENT = "__ecouteurs_document__";

// A request of the command scheme, as the web view hands it over.
struct RequeteIpc {
    std::string methode;
    std::string chemin;  // still percent-encoded, with its leading "/"
    std::function<std::optional<std::string>(std::string_view)> entete;
    // Read only once everything else about the request has been accepted.
    std::function<std::optional<Octets>()> corps;
    std::string webview = "main";
    std::string fenetre = "main";
};

struct ReponseIpc {
    int statut = 200;
    std::vector<std::pair<std::string, std::string>> entetes;
    Octets corps;
};

enum class Issue {
    EnCours,    // the answer comes through the callback, now or later
    Abandonnee  // a message with a wrong invoke key: nothing runs and nothing answers
};

// Receives every page command: checks its key, its origin and the access list, then hands it to
// its service or to the application's handler. Every call is answered exactly once.
class Aiguilleur {
  public:
    struct Parametres {
        std::string cle;
        std::shared_ptr<autorisations::Autorisations> autorisations;
        // Whether a caller's URL is a page the host serves itself.
        std::function<bool(const url::Url&)> est_locale;
        MagasinDonnees* magasin = nullptr;
        Evaluateur* evaluateur = nullptr;
        // Takes a document's notice of its listeners (web view, notice).
        std::function<void(const std::string&, const Json&)> avis_document;
    };

    explicit Aiguilleur(Parametres parametres) : p_(std::move(parametres)) {}

    // Services and the handler are set before the first command; dispatch only reads them.
    void enregistrer(Service& service) { services_.emplace(std::string(service.nom()), &service); }
    void definir_gestionnaire(std::function<bool(const Invocation&)> gestionnaire) {
        gestionnaire_ = std::move(gestionnaire);
    }

    // Request transport. Must be called from the UI thread; `repondre` may run on any thread.
    Issue traiter_requete(const RequeteIpc& requete, std::function<void(ReponseIpc)> repondre);

    // Fallback transport: a text posted by a document of the web view whose address is `url_vue`.
    void traiter_repli(std::string_view texte, const std::string& url_vue,
                       const std::string& webview, const std::string& fenetre = "main");

  private:
    struct Message {
        std::string cmd;
        std::uint32_t rappel = 0;
        std::uint32_t erreur = 0;
        Json arguments;
        std::optional<Octets> octets;
        std::function<std::optional<std::string>(std::string_view)> entete;
        std::string webview, fenetre;
    };
    void executer(Message message, const autorisations::Origine& origine,
                  std::shared_ptr<Repondeur> repondeur);
    void repondre_donnees(const Message& message, Repondeur& repondeur);
    bool cle_valide(std::string_view cle) const;

    Parametres p_;
    std::map<std::string, Service*, std::less<>> services_;
    std::function<bool(const Invocation&)> gestionnaire_;
};

// The answer to a command over the request transport.
ReponseIpc reponse_http(ReponseCommande reponse);
// A plain-text refusal of a malformed request.
ReponseIpc reponse_texte(int statut, std::string texte);
std::string decoder_pourcent(std::string_view texte);

}  // namespace velmar::pont
