#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "noyau/pont/evaluateur.hpp"

namespace velmar::pont {

// Records the scripts the bridge would run in the web view.
struct EvaluateurEssai final : Evaluateur {
    void evaluer(const std::string& webview, std::string script) override {
        std::lock_guard v(verrou);
        scripts.emplace_back(webview, std::move(script));
    }
    std::vector<std::string> webviews() const override { return {"main"}; }
    std::mutex verrou;
    std::vector<std::pair<std::string, std::string>> scripts;
};

}  // namespace velmar::pont
