/*
 * Builds an access list that grants the opener's two commands to window "main", each tied to its
 * own scope: URLs under four schemes, and the downloads folder plus files of the listed extensions
 * in it. grants runs that list's check for a local page in the same window and wraps the resulting
 * command grants as the channel passes them along, or returns null when the check refuses.
 */
#pragma once

// The opener's grants and scopes as the compiled access list carries them.
#include <memory>
#include <string>
#include <vector>

#include "noyau/autorisations/autorisations.hpp"

namespace velmar::essai {

inline const std::vector<std::string> extensions_ouvrables = {
    "pdf", "csv",  "xlsx", "xls", "docx", "txt",  "xml", "ics",
    "zip", "json", "png",  "jpg", "jpeg", "html", "ofx", "eml"};

inline autorisations::Portee portee_url() {
    autorisations::Portee p;
    for (const char* u : {"https://*", "http://*", "mailto:*", "tel:*"})
        p.autorises.push_back({{"url", u}});
    return p;
}

inline autorisations::Portee portee_chemin() {
    autorisations::Portee p;
    // The bare "$DOWNLOAD" entry admits the folder itself; each entry in the loop admits only
    // files of one extension.
    p.autorises.push_back({{"path", "$DOWNLOAD"}});
    for (const auto& e : extensions_ouvrables)
        p.autorises.push_back({{"path", "$DOWNLOAD/*." + e}});
    return p;
}

inline std::shared_ptr<autorisations::Autorisations> acces_ouverture(
    autorisations::Portee url = portee_url(), autorisations::Portee chemin = portee_chemin()) {
    autorisations::DonneesAutorisations d;
    autorisations::AccesCommande a;
    a.fenetres = {autorisations::MotifJoker::compiler("main")};
    // The scope ids tie each command's grant to its entry in d.portees below; one AccesCommande is
    // reused, with its id changed before each copy is stored.
    a.portee = 1;
    d.autorises["plugin:opener|open_url"] = {a};
    a.portee = 2;
    d.autorises["plugin:opener|open_path"] = {a};
    d.portees[1] = std::move(url);
    d.portees[2] = std::move(chemin);
    return std::make_shared<autorisations::Autorisations>(std::move(d));
}

// The grants the channel passes along with a command from window "main" on a local page.
inline std::shared_ptr<const std::vector<autorisations::AccesCommande>> grants(
    const autorisations::Autorisations& acl, const std::string& nom) {
    auto g = acl.controler(nom, "main", "main", autorisations::Origine::locale());
    if (!g) return nullptr;
    return std::make_shared<const std::vector<autorisations::AccesCommande>>(std::move(*g));
}

}  // namespace velmar::essai
