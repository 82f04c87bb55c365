#include "demarrage/plugins.hpp"

namespace velmar::demarrage {
namespace {

// A plugin whose commands are not built yet.
class PluginVide final : public pont::Service {
public:
    explicit PluginVide(std::string nom) : nom_(std::move(nom)) {}
    std::string_view nom() const override { return nom_; }
    bool traiter(const pont::Invocation&) override { return false; }

private:
    std::string nom_;
};

}  // namespace

std::vector<std::unique_ptr<pont::Service>> plugins_application() {
    std::vector<std::unique_ptr<pont::Service>> plugins;
    plugins.push_back(std::make_unique<PluginVide>("updater"));
    plugins.push_back(std::make_unique<PluginVide>("process"));
    plugins.push_back(std::make_unique<PluginVide>("opener"));
    return plugins;
}

bool gestionnaire_commandes(const pont::Invocation&, pont::Hote&) { return false; }

}  // namespace velmar::demarrage
