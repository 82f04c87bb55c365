// The program's start-up with one seam made to fail, chosen by this test program's argument:
//   fil | configuration | construction | runtime | crochet | point_http
#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "demarrage/demarrage.hpp"
#include "plateforme/posix/processus/fil.hpp"

namespace {

// Answers to the name "updater", handles no command and refuses every initialisation, so the
// construction case fails while plugins are being initialised.
class PluginDefaillant final : public velmar::pont::Service {
  public:
    std::string_view nom() const override { return "updater"; }
    bool traiter(const velmar::pont::Invocation&) override { return false; }
    tl::expected<void, std::string> initialiser(velmar::pont::Hote&,
                                                const velmar::pont::Json*) override {
        return tl::make_unexpected("plugin updater: invalid configuration");
    }
};

}  // namespace

int main(int argc, char** argv) {
    using namespace velmar;
    auto coutures = demarrage::coutures_programme();
    // Without an argument the case is empty, reaches the unknown-case branch and exits with 2.
    const std::string cas = argc > 1 ? argv[1] : "";
    if (cas == "fil") {
        // The configuration thread seam fails with EAGAIN's system text, the way a refused thread
        // creation would.
        coutures.fil_configuration = [](std::function<void()>) -> tl::expected<void, std::string> {
            return tl::make_unexpected(processus::texte_erreur_systeme(EAGAIN));
        };
    } else if (cas == "configuration") {
        // Building the configuration throws a version-parsing error instead of returning a value.
        coutures.contexte = [](auto) -> configuration::ConfigurationHote {
            throw std::runtime_error("version: unexpected end of input while parsing version");
        };
    } else if (cas == "construction") {
        coutures.plugins = [] {
            std::vector<std::unique_ptr<pont::Service>> plugins;
            plugins.push_back(std::make_unique<PluginDefaillant>());
            return plugins;
        };
    } else if (cas == "runtime") {
        // Points the web process at a file that does not exist.
        coutures.coquille.processus_web = "/nonexistent/WebKitWebProcess";
    } else if (cas == "point_http") {
        // The real updater plugin, its section given a plain-HTTP endpoint.
        coutures.contexte = [contexte = coutures.contexte](auto table) {
            // The program's own configuration is built first; only the updater's endpoint list is
            // replaced with a plain-HTTP address.
            auto configuration = contexte(std::move(table));
            configuration.plugins["updater"]["endpoints"] =
                nlohmann::json::array({"http://127.0.0.1:9/latest.json"});
            return configuration;
        };
    } else if (cas == "crochet") {
        // The hook refuses with a fixed text.
        coutures.crochet = [](plateforme::Application&) -> tl::expected<void, std::string> {
            return tl::make_unexpected("hook refused");
        };
    } else {
        std::fprintf(stderr, "unknown case\n");
        return 2;
    }
    // An argc of 1 keeps the case word away from the start-up's own argument reading; argv[0]
    // still names the program.
    demarrage::demarrer(1, argv, std::move(coutures));
}
