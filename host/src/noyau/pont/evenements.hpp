#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "noyau/execution/executeur.hpp"
#include "noyau/pont/arguments.hpp"
#include "noyau/pont/evaluateur.hpp"
#include "noyau/pont/service.hpp"

namespace velmar::pont {

// Letters and digits of any script, "-", "/", ":" and "_"; the empty name passes.
bool nom_evenement_valide(std::string_view nom);
inline constexpr const char* MESSAGE_NOM_EVENEMENT =
    "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";

struct NomEvenement {
    std::string nom;
};
template <>
struct DecodeurArgument<NomEvenement> {
    static tl::expected<NomEvenement, std::string> decoder(const Json& valeur);
};

// The target of a listener or of an emission.
struct CibleEvenement {
    enum class Genre { Any, AnyLabel, App, Window, Webview, WebviewWindow };
    Genre genre = Genre::Any;
    std::string label;
    // Whether a listener with this target hears an emission aimed at `visee`.
    bool entend(const CibleEvenement& visee) const;
};
template <>
struct DecodeurArgument<CibleEvenement> {
    static tl::expected<CibleEvenement, std::string> decoder(const Json& valeur);
};

// Listeners of the page, per web view then per event name, and the host's own listeners. Ids come
// from one process-wide counter, so they never repeat.
class RegistreEvenements {
  public:
    explicit RegistreEvenements(Evaluateur& evaluateur) : evaluateur_(evaluateur) {}

    std::uint32_t ecouter(const std::string& webview, const std::string& evenement,
                          CibleEvenement cible, std::uint32_t rappel);
    void oublier(const std::string& webview, const std::string& evenement, std::uint32_t id);
    // Every document of the web view is gone (its web process ended, or the view itself).
    void oublier_webview(const std::string& webview);
    // What a document of the web view says of its listeners when it stops being shown (it is
    // destroyed or kept in the back/forward cache) and when it is shown again from that cache:
    // {etat: "quitte", ids, rappels} (rappels: handlers of listens still unanswered) or
    // {etat: "revient", ecouteurs: [{event, id, target, handler}]}. A listener lives in the table
    // only while its document is shown, so destroyed documents leave nothing behind.
    void avis_document(const std::string& webview, const Json& avis);
    std::uint32_t ecouter_natif(const std::string& evenement,
                                std::function<void(const Json&)> rappel);

    // Checks the name, serialises the payload once, delivers to the web views' listeners (only
    // those that hear `cible` when one is given) then to the native listeners.
    tl::expected<void, std::string> emettre(
        std::string_view evenement, const Json& charge,
        const std::optional<CibleEvenement>& cible = std::nullopt);

  private:
    struct Ecouteur {
        std::uint32_t id;
        CibleEvenement cible;
        std::uint32_t rappel;
    };
    Evaluateur& evaluateur_;
    std::atomic<std::uint32_t> prochain_{0};
    std::mutex verrou_;
    std::map<std::string, std::map<std::string, std::vector<Ecouteur>, std::less<>>, std::less<>>
        pages_;
    std::map<std::string, std::vector<std::pair<std::uint32_t, std::function<void(const Json&)>>>,
             std::less<>>
        natifs_;
    // Handlers of listens that were still unanswered when their document left: a listen that
    // arrives after that notice registers nothing. The last few suffice.
    std::deque<std::uint32_t> partis_;
};

// "event": listen, unlisten, emit, emit_to.
class ServiceEvenements final : public Service {
  public:
    ServiceEvenements(RegistreEvenements& registre, execution::Executeur& executeur)
        : registre_(registre), executeur_(executeur) {}
    std::string_view nom() const override { return "event"; }
    std::optional<std::string> script_initialisation() const override;
    bool traiter(const Invocation& invocation) override;

  private:
    RegistreEvenements& registre_;
    execution::Executeur& executeur_;
};

}  // namespace velmar::pont
