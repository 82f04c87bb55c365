#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "noyau/pont/invocation.hpp"

namespace velmar::pont {

class Hote;

// A named group of page commands ("plugin:<nom>|<commande>").
class Service {
  public:
    virtual ~Service() = default;
    virtual std::string_view nom() const = 0;
    // Script added to every document, wrapped in its own function, in registration order.
    virtual std::optional<std::string> script_initialisation() const { return std::nullopt; }
    // Called once while the application is built, with the service's section of the plugin
    // settings (null when it has none). An error stops the start-up.
    virtual tl::expected<void, std::string> initialiser(Hote& hote, const Json* reglages) {
        (void)hote;
        (void)reglages;
        return {};
    }
    // Called on the UI thread. Returns false when the service does not know the command; the
    // channel then answers "Command <commande> not found". When it returns true the service owns
    // the answer: it answers exactly once, now or later from any thread.
    virtual bool traiter(const Invocation& invocation) = 0;
    // Called on the UI thread when the host ends: work still waiting on the outside world is
    // given up. Its answers, if any, reach no page.
    virtual void arreter() {}
};

}  // namespace velmar::pont
