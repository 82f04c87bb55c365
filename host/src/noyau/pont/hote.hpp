#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "noyau/execution/executeur.hpp"
#include "noyau/pont/canal.hpp"
#include "noyau/pont/table_objets.hpp"

namespace velmar::configuration {
struct ConfigurationHote;
}

namespace velmar::pont {

// What the bridge and the shell offer to the services. Every member may be called from any
// thread unless it says otherwise.
class Hote {
  public:
    virtual ~Hote() = default;

    virtual const configuration::ConfigurationHote& configuration() const = 0;
    virtual execution::Executeur& executeur() = 0;
    // Objects kept for the page between calls, named by resource ids.
    virtual TableObjets& objets() = 0;

    // Emits an event to the listeners of every web view, then to the native listeners.
    // Refuses a name outside the event-name rule.
    virtual tl::expected<void, std::string> emettre(std::string_view evenement,
                                                    const Json& charge) = 0;

    // The channel named by a channel argument, delivering into the given web view.
    virtual std::shared_ptr<Canal> canal(IdCanal id, const std::string& webview) = 0;

    // Runs on the UI thread, after what was posted before.
    virtual void sur_fil_ui(std::function<void()> travail) = 0;

    // Brings a window back from the minimized state and gives it the focus (posted to the UI
    // thread).
    virtual void restaurer_fenetre(std::string_view label) = 0;

    // Ends the event loop: the shell cleans up and the process exits with 0. With a restart the
    // executable is started again first with the recorded arguments.
    virtual void quitter() = 0;
    virtual void redemarrer() = 0;
};

}  // namespace velmar::pont
