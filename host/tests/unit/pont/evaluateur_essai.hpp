#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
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
    const std::vector<std::string>& origines_locales() const override { return origines; }
    // Only what runs in the document is kept; where it runs is tested in the web view.
    void evaluer_pour_rappel(const std::string& webview, std::uint32_t rappel,
                             std::string_view corps, bool sinon_haut) override {
        evaluer(webview, std::string(corps));
        std::lock_guard v(verrou);
        rappels.push_back({rappel, sinon_haut});
    }
    // A delivery as the record's literal and the ids: "<literal>,[<ids>]".
    void livrer(const std::string& webview, std::string evenement, std::string ids) override {
        evaluer(webview, evenement + ",[" + ids + "]");
    }
    std::vector<std::pair<std::uint32_t, bool>> rappels;
    std::vector<std::string> origines{"velmar://localhost"};
    std::mutex verrou;
    std::vector<std::pair<std::string, std::string>> scripts;
};

}  // namespace velmar::pont
