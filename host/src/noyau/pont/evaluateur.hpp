#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmar::pont {

// Runs scripts in a web view. Callable from any thread: scripts reach one web view in the order
// they were handed over.
class Evaluateur {
  public:
    virtual ~Evaluateur() = default;
    virtual void evaluer(const std::string& webview, std::string script) = 0;
    // Labels of the web views that exist now.
    virtual std::vector<std::string> webviews() const = 0;
    // Origins of the pages the host serves itself: only their documents receive answers, events
    // and channel messages.
    virtual const std::vector<std::string>& origines_locales() const = 0;

    // Runs `corps`, with `window` naming the document that registered page callback `rappel`
    // (the top document or a frame of the same origin). When no document holds it, the top
    // document runs it if `sinon_haut` (its bridge then only warns), otherwise nothing does.
    virtual void evaluer_pour_rappel(const std::string& webview, std::uint32_t rappel,
                                     std::string_view corps, bool sinon_haut = true);
    // Hands an event record to the listeners `ids` ("3,7") of every document of the page's origin
    // that has the bridge. `evenement` is a string literal of the record's JSON text: the page
    // parses it only once the top document has been checked, and each document gets its own copy.
    virtual void livrer(const std::string& webview, std::string evenement, std::string ids);
    // Runs `corps` in the top document, when it is of the page's origin.
    void evaluer_en_haut(const std::string& webview, std::string_view corps);
};

// The scripts behind the calls above.
std::string script_pour_rappel(const std::vector<std::string>& origines, std::uint32_t rappel,
                               std::string_view corps, bool sinon_haut = true);
struct Livraison {
    std::string evenement;
    std::string ids;
};
// Deliveries in order, each document receiving them all in one pass.
std::string script_livraisons(const std::vector<std::string>& origines,
                              const std::vector<Livraison>& livraisons);
std::string script_en_haut(const std::vector<std::string>& origines, std::string_view corps);

}  // namespace velmar::pont
