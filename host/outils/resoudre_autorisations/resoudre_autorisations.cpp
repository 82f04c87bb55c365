// Resolves the permission catalogue and the capability of window `main` into the C++ source of
// the compiled access list, so that the program carries only the grants it needs.
//
//   resoudre_autorisations <plugins folder> <core.json> <capability.json> <output.cpp>
//
// Any inconsistency in the data (unknown permission, set cycle, malformed file) fails the build.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

template <class T>
using Resultat = tl::expected<T, std::string>;

struct PorteeJson {
    std::vector<json> autorise;
    std::vector<json> refuse;
};

struct Permission {
    std::string nom;
    std::vector<std::string> autorise;
    std::vector<std::string> refuse;
    std::optional<PorteeJson> portee;
};

struct Plugin {
    std::string nom;
    bool integre = false;
    std::map<std::string, Permission> permissions;
    std::map<std::string, std::vector<std::string>> ensembles;
};

struct Catalogue {
    std::map<std::string, Plugin> plugins;
    std::map<std::string, std::vector<std::string>> ensembles_core;
};

struct Acces {
    std::vector<std::string> fenetres;
    std::vector<std::string> vues;
    std::optional<std::string> url_distante;
    std::optional<std::uint64_t> portee;
    auto operator<=>(const Acces&) const = default;
};

struct Resolution {
    std::map<std::string, std::vector<Acces>> autorises;
    std::map<std::string, std::vector<Acces>> refuses;
    std::map<std::uint64_t, PorteeJson> portees;
    std::map<std::string, PorteeJson> portees_plugins;
};

Resultat<json> lire_json(const fs::path& chemin) {
    std::ifstream flux(chemin, std::ios::binary);
    if (!flux) return tl::unexpected(chemin.string() + ": cannot be read");
    std::stringstream contenu;
    contenu << flux.rdbuf();
    json valeur = json::parse(contenu.str(), nullptr, false);
    if (valeur.is_discarded()) return tl::unexpected(chemin.string() + ": not valid JSON");
    return valeur;
}

Resultat<void> cles_connues(const json& objet, std::initializer_list<std::string_view> cles,
                            const std::string& ou) {
    if (!objet.is_object()) return tl::unexpected(ou + ": an object is expected");
    for (const auto& [cle, _] : objet.items())
        if (std::find(cles.begin(), cles.end(), cle) == cles.end())
            return tl::unexpected(ou + ": unknown key \"" + cle + "\"");
    return {};
}

Resultat<std::vector<std::string>> liste_textes(const json& objet, const char* cle,
                                                const std::string& ou) {
    std::vector<std::string> textes;
    if (!objet.contains(cle)) return textes;
    const json& liste = objet.at(cle);
    if (!liste.is_array()) return tl::unexpected(ou + ": \"" + cle + "\" must be a list");
    for (const json& t : liste) {
        if (!t.is_string() || t.get_ref<const std::string&>().empty())
            return tl::unexpected(ou + ": \"" + cle + "\" must hold non-empty texts");
        textes.push_back(t.get<std::string>());
    }
    return textes;
}

Resultat<PorteeJson> lire_portee(const json& objet, const std::string& ou) {
    if (auto r = cles_connues(objet, {"autorise", "refuse"}, ou); !r)
        return tl::unexpected(r.error());
    PorteeJson portee;
    for (auto [cle, sortie] :
         {std::pair{"autorise", &portee.autorise}, {"refuse", &portee.refuse}}) {
        if (!objet.contains(cle)) continue;
        if (!objet.at(cle).is_array())
            return tl::unexpected(ou + ": \"" + cle + "\" must be a list");
        for (const json& v : objet.at(cle)) sortie->push_back(v);
    }
    return portee;
}

Resultat<std::map<std::string, std::vector<std::string>>> lire_ensembles(const json& doc,
                                                                         const std::string& ou) {
    std::map<std::string, std::vector<std::string>> ensembles;
    if (!doc.contains("ensembles")) return ensembles;
    if (!doc.at("ensembles").is_array())
        return tl::unexpected(ou + ": \"ensembles\" must be a list");
    for (const json& e : doc.at("ensembles")) {
        if (auto r = cles_connues(e, {"nom", "permissions"}, ou); !r)
            return tl::unexpected(r.error());
        if (!e.contains("nom") || !e.at("nom").is_string())
            return tl::unexpected(ou + ": a set without a name");
        std::string nom = e.at("nom").get<std::string>();
        auto membres = liste_textes(e, "permissions", ou + ", set " + nom);
        if (!membres) return tl::unexpected(membres.error());
        if (!ensembles.emplace(nom, std::move(*membres)).second)
            return tl::unexpected(ou + ": set " + nom + " defined twice");
    }
    return ensembles;
}

Resultat<Plugin> lire_plugin(const fs::path& chemin) {
    auto doc = lire_json(chemin);
    if (!doc) return tl::unexpected(doc.error());
    const std::string ou = chemin.string();
    if (auto r = cles_connues(*doc, {"plugin", "integre", "permissions", "ensembles"}, ou); !r)
        return tl::unexpected(r.error());
    Plugin plugin;
    if (!doc->contains("plugin") || !doc->at("plugin").is_string())
        return tl::unexpected(ou + ": \"plugin\" must name the plugin");
    plugin.nom = doc->at("plugin").get<std::string>();
    if (plugin.nom != chemin.stem().string())
        return tl::unexpected(ou + ": the file must be named after its plugin " + plugin.nom);
    if (plugin.nom.find_first_of("|:") != std::string::npos)
        return tl::unexpected(ou + ": a plugin name holds neither \"|\" nor \":\"");
    plugin.integre = doc->value("integre", false);
    const json permissions = doc->value("permissions", json::array());
    if (!permissions.is_array()) return tl::unexpected(ou + ": \"permissions\" must be a list");
    for (const json& p : permissions) {
        if (auto r = cles_connues(p, {"nom", "autorise", "refuse", "portee"}, ou); !r)
            return tl::unexpected(r.error());
        if (!p.contains("nom") || !p.at("nom").is_string())
            return tl::unexpected(ou + ": a permission without a name");
        Permission perm;
        perm.nom = p.at("nom").get<std::string>();
        const std::string ici = ou + ", permission " + perm.nom;
        auto autorise = liste_textes(p, "autorise", ici);
        auto refuse = liste_textes(p, "refuse", ici);
        if (!autorise) return tl::unexpected(autorise.error());
        if (!refuse) return tl::unexpected(refuse.error());
        perm.autorise = std::move(*autorise);
        perm.refuse = std::move(*refuse);
        for (const auto& c : perm.autorise)
            if (c.find('|') != std::string::npos) return tl::unexpected(ici + ": bad command " + c);
        for (const auto& c : perm.refuse)
            if (c.find('|') != std::string::npos) return tl::unexpected(ici + ": bad command " + c);
        if (p.contains("portee")) {
            auto portee = lire_portee(p.at("portee"), ici);
            if (!portee) return tl::unexpected(portee.error());
            if (!perm.autorise.empty() || !perm.refuse.empty())
                return tl::unexpected(ici + ": a permission with commands cannot carry a scope");
            perm.portee = std::move(*portee);
        }
        std::string nom = perm.nom;
        if (!plugin.permissions.emplace(nom, std::move(perm)).second)
            return tl::unexpected(ou + ": permission " + nom + " defined twice");
    }
    auto ensembles = lire_ensembles(*doc, ou);
    if (!ensembles) return tl::unexpected(ensembles.error());
    plugin.ensembles = std::move(*ensembles);
    for (const auto& [nom, _] : plugin.ensembles)
        if (plugin.permissions.count(nom))
            return tl::unexpected(ou + ": " + nom + " is both a permission and a set");
    return plugin;
}

Resultat<Catalogue> lire_catalogue(const fs::path& dossier_plugins, const fs::path& fichier_core) {
    Catalogue catalogue;
    std::vector<fs::path> fichiers;
    std::error_code erreur;
    for (const auto& entree : fs::directory_iterator(dossier_plugins, erreur))
        if (entree.path().extension() == ".json") fichiers.push_back(entree.path());
    if (erreur) return tl::unexpected(dossier_plugins.string() + ": " + erreur.message());
    std::sort(fichiers.begin(), fichiers.end());
    for (const auto& f : fichiers) {
        auto plugin = lire_plugin(f);
        if (!plugin) return tl::unexpected(plugin.error());
        std::string nom = plugin->nom;
        catalogue.plugins.emplace(nom, std::move(*plugin));
    }
    auto core = lire_json(fichier_core);
    if (!core) return tl::unexpected(core.error());
    if (auto r = cles_connues(*core, {"ensembles"}, fichier_core.string()); !r)
        return tl::unexpected(r.error());
    auto ensembles = lire_ensembles(*core, fichier_core.string());
    if (!ensembles) return tl::unexpected(ensembles.error());
    catalogue.ensembles_core = std::move(*ensembles);
    return catalogue;
}

struct Feuille {
    const Plugin* plugin;
    const Permission* permission;
};

// Expands a reference into the permissions it stands for. References are qualified: "core:default"
// (the core set), "core:<plugin>:<name>" for a built-in plugin, "<plugin>:<name>" for another;
// inside a plugin's set a bare name refers to that plugin.
class Resolveur {
  public:
    explicit Resolveur(const Catalogue& c) : catalogue_(c) {}

    Resultat<void> developper(const std::string& reference, const Plugin* contexte,
                              std::vector<Feuille>& feuilles) {
        if (reference.find(':') == std::string::npos) {
            if (!contexte) return tl::unexpected("unqualified permission " + reference);
            return developper_dans(*contexte, reference, feuilles);
        }
        if (reference.starts_with("core:")) {
            std::string reste = reference.substr(5);
            auto deux_points = reste.find(':');
            if (deux_points == std::string::npos) {
                auto e = catalogue_.ensembles_core.find(reste);
                if (e == catalogue_.ensembles_core.end())
                    return tl::unexpected("unknown permission " + reference);
                return developper_ensemble(reference, e->second, nullptr, feuilles);
            }
            auto plugin = trouver_plugin(reste.substr(0, deux_points), true);
            if (!plugin) return tl::unexpected(plugin.error() + " in " + reference);
            return developper_dans(**plugin, reste.substr(deux_points + 1), feuilles);
        }
        auto deux_points = reference.find(':');
        auto plugin = trouver_plugin(reference.substr(0, deux_points), false);
        if (!plugin) return tl::unexpected(plugin.error() + " in " + reference);
        return developper_dans(**plugin, reference.substr(deux_points + 1), feuilles);
    }

  private:
    Resultat<const Plugin*> trouver_plugin(const std::string& nom, bool integre) {
        auto p = catalogue_.plugins.find(nom);
        if (p == catalogue_.plugins.end()) return tl::unexpected("unknown plugin " + nom);
        if (p->second.integre != integre)
            return tl::unexpected("plugin " + nom + (integre ? " is not" : " is") + " built in");
        return &p->second;
    }

    Resultat<void> developper_dans(const Plugin& plugin, const std::string& nom,
                                   std::vector<Feuille>& feuilles) {
        if (auto p = plugin.permissions.find(nom); p != plugin.permissions.end()) {
            feuilles.push_back({&plugin, &p->second});
            return {};
        }
        if (auto e = plugin.ensembles.find(nom); e != plugin.ensembles.end())
            return developper_ensemble(plugin.nom + ":" + nom, e->second, &plugin, feuilles);
        return tl::unexpected("unknown permission " + nom + " of plugin " + plugin.nom);
    }

    Resultat<void> developper_ensemble(const std::string& cle,
                                       const std::vector<std::string>& membres,
                                       const Plugin* contexte, std::vector<Feuille>& feuilles) {
        if (!en_cours_.insert(cle).second) return tl::unexpected("set cycle through " + cle);
        for (const auto& m : membres)
            if (auto r = developper(m, contexte, feuilles); !r) return r;
        en_cours_.erase(cle);
        return {};
    }

    const Catalogue& catalogue_;
    std::set<std::string> en_cours_;
};

void ajouter_acces(std::vector<Acces>& liste, const Acces& acces) {
    if (std::find(liste.begin(), liste.end(), acces) == liste.end()) liste.push_back(acces);
}

void concatener(PorteeJson& cible, const PorteeJson& ajout) {
    cible.autorise.insert(cible.autorise.end(), ajout.autorise.begin(), ajout.autorise.end());
    cible.refuse.insert(cible.refuse.end(), ajout.refuse.begin(), ajout.refuse.end());
}

Resultat<Resolution> resoudre(const Catalogue& catalogue, const json& capacite,
                              const std::string& ou) {
    if (auto r = cles_connues(
            capacite, {"identifiant", "description", "fenetres", "vues", "origine", "permissions"},
            ou);
        !r)
        return tl::unexpected(r.error());
    auto fenetres = liste_textes(capacite, "fenetres", ou);
    auto vues = liste_textes(capacite, "vues", ou);
    if (!fenetres) return tl::unexpected(fenetres.error());
    if (!vues) return tl::unexpected(vues.error());
    if (fenetres->empty() && vues->empty())
        return tl::unexpected(ou + ": a capability names at least one window or web view");

    // Local pages: one grant. Remote pages: one grant per URL pattern.
    std::vector<std::optional<std::string>> origines;
    const json origine = capacite.value("origine", json("locale"));
    if (origine == "locale") {
        origines.emplace_back(std::nullopt);
    } else {
        if (auto r = cles_connues(origine, {"distante"}, ou + ", origine"); !r)
            return tl::unexpected(r.error());
        auto urls = liste_textes(origine, "distante", ou + ", origine");
        if (!urls) return tl::unexpected(urls.error());
        if (urls->empty()) return tl::unexpected(ou + ": a remote origin needs URL patterns");
        for (auto& u : *urls) origines.emplace_back(std::move(u));
    }

    Resolution resolution;
    std::uint64_t prochaine_portee = 1;
    Resolveur resolveur(catalogue);
    const json permissions = capacite.value("permissions", json::array());
    if (!permissions.is_array()) return tl::unexpected(ou + ": \"permissions\" must be a list");
    for (const json& entree : permissions) {
        std::string reference;
        std::optional<std::uint64_t> numero;
        if (entree.is_string()) {
            reference = entree.get<std::string>();
        } else {
            if (auto r = cles_connues(entree, {"permission", "portee"}, ou); !r)
                return tl::unexpected(r.error());
            if (!entree.contains("permission") || !entree.at("permission").is_string())
                return tl::unexpected(ou + ": an entry without a permission");
            reference = entree.at("permission").get<std::string>();
            if (entree.contains("portee")) {
                auto portee = lire_portee(entree.at("portee"), ou + ", " + reference);
                if (!portee) return tl::unexpected(portee.error());
                numero = prochaine_portee++;
                resolution.portees.emplace(*numero, std::move(*portee));
            }
        }
        std::vector<Feuille> feuilles;
        if (auto r = resolveur.developper(reference, nullptr, feuilles); !r)
            return tl::unexpected(ou + ": " + r.error());
        for (const Feuille& f : feuilles) {
            const Permission& perm = *f.permission;
            if (perm.portee) {
                // A permission without commands widens the scope of its whole plugin.
                concatener(resolution.portees_plugins[f.plugin->nom], *perm.portee);
                continue;
            }
            for (const auto& url : origines) {
                Acces acces{*fenetres, *vues, url, numero};
                for (const auto& c : perm.autorise)
                    ajouter_acces(resolution.autorises["plugin:" + f.plugin->nom + "|" + c], acces);
                for (const auto& c : perm.refuse)
                    ajouter_acces(resolution.refuses["plugin:" + f.plugin->nom + "|" + c], acces);
            }
        }
    }
    return resolution;
}

// A C++ string literal holding exactly these bytes.
std::string litteral(std::string_view texte) {
    std::string sortie = "\"";
    for (unsigned char c : texte) {
        if (c == '"' || c == '\\') {
            sortie += '\\';
            sortie += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7f) {
            sortie += static_cast<char>(c);
        } else {
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            sortie += octal;
        }
    }
    return sortie + "\"";
}

// A C++ expression that builds this JSON value without parsing any text at run time.
std::string expression_json(const json& v) {
    switch (v.type()) {
        case json::value_t::null:
            return "json(nullptr)";
        case json::value_t::boolean:
            return v.get<bool>() ? "json(true)" : "json(false)";
        case json::value_t::number_integer:
            return "json(std::int64_t{" + std::to_string(v.get<std::int64_t>()) + "})";
        case json::value_t::number_unsigned:
            return "json(std::uint64_t{" + std::to_string(v.get<std::uint64_t>()) + "u})";
        case json::value_t::number_float:
            return "json(" + v.dump() + ")";
        case json::value_t::string:
            return "json(std::string(" + litteral(v.get_ref<const std::string&>()) + ", " +
                   std::to_string(v.get_ref<const std::string&>().size()) + "))";
        case json::value_t::array: {
            std::string s = "json::array({";
            for (std::size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + expression_json(v[i]);
            return s + "})";
        }
        case json::value_t::object: {
            // Built member by member: an initializer list of pairs could read as an array.
            std::string s = "[] { json o = json::object(); ";
            for (const auto& [cle, valeur] : v.items())
                s += "o[" + litteral(cle) + "] = " + expression_json(valeur) + "; ";
            return s + "return o; }()";
        }
        default:
            return "json()";
    }
}

std::string expression_liste_json(const std::vector<json>& valeurs, const char* retrait) {
    if (valeurs.empty()) return "{}";
    std::string s = "{\n";
    for (const auto& v : valeurs) s += std::string(retrait) + "    " + expression_json(v) + ",\n";
    return s + retrait + "}";
}

std::string expression_textes(const std::vector<std::string>& textes) {
    std::string s = "{";
    for (std::size_t i = 0; i < textes.size(); ++i) s += (i ? ", " : "") + litteral(textes[i]);
    return s + "}";
}

std::string expression_acces(const Acces& a) {
    return "acces(" + expression_textes(a.fenetres) + ", " + expression_textes(a.vues) + ", " +
           (a.url_distante ? litteral(*a.url_distante) : "nullptr") + ", " +
           (a.portee ? "std::uint64_t{" + std::to_string(*a.portee) + "u}" : "std::nullopt") + ")";
}

std::string generer(const Resolution& r) {
    std::ostringstream s;
    s << "// Generated by resoudre_autorisations from host/permissions. Do not edit.\n"
         "#include \"noyau/autorisations/autorisations_compilees.hpp\"\n\n"
         "#include <cstdint>\n#include <initializer_list>\n#include <optional>\n#include "
         "<string>\n\n"
         "#include <nlohmann/json.hpp>\n\n"
         "namespace velmar::autorisations {\n\n"
         "namespace {\n\n"
         "using nlohmann::json;\n\n"
         "AccesCommande acces(std::initializer_list<const char*> fenetres,\n"
         "                    std::initializer_list<const char*> vues, const char* url_distante,\n"
         "                    std::optional<std::uint64_t> portee) {\n"
         "    AccesCommande a;\n"
         "    for (const char* f : fenetres) a.fenetres.push_back(MotifJoker::compiler(f));\n"
         "    for (const char* v : vues) a.vues.push_back(MotifJoker::compiler(v));\n"
         "    if (url_distante) a.url_distante = MotifJoker::compiler(url_distante);\n"
         "    a.portee = portee;\n"
         "    return a;\n"
         "}\n\n"
         "}  // namespace\n\n"
         "Autorisations autorisations_compilees() {\n"
         "    DonneesAutorisations d;\n";
    auto liste = [&](const char* membre, const std::map<std::string, std::vector<Acces>>& m) {
        for (const auto& [nom, acces] : m) {
            s << "    d." << membre << ".emplace(" << litteral(nom)
              << ", std::vector<AccesCommande>{";
            for (std::size_t i = 0; i < acces.size(); ++i)
                s << (i ? ", " : "") << expression_acces(acces[i]);
            s << "});\n";
        }
    };
    liste("autorises", r.autorises);
    liste("refuses", r.refuses);
    for (const auto& [numero, p] : r.portees)
        s << "    d.portees.emplace(std::uint64_t{" << numero << "u}, Portee{"
          << expression_liste_json(p.autorise, "        ") << ", "
          << expression_liste_json(p.refuse, "        ") << "});\n";
    for (const auto& [plugin, p] : r.portees_plugins)
        s << "    d.portees_plugins.emplace(" << litteral(plugin) << ", Portee{"
          << expression_liste_json(p.autorise, "        ") << ", "
          << expression_liste_json(p.refuse, "        ") << "});\n";
    // The application declares no permission for its own commands.
    s << "    d.commandes_propres = false;\n"
         "    return Autorisations(std::move(d));\n"
         "}\n\n"
         "}  // namespace velmar::autorisations\n";
    return s.str();
}

Resultat<void> executer(const fs::path& plugins, const fs::path& core, const fs::path& capacite,
                        const fs::path& sortie) {
    auto catalogue = lire_catalogue(plugins, core);
    if (!catalogue) return tl::unexpected(catalogue.error());
    auto doc = lire_json(capacite);
    if (!doc) return tl::unexpected(doc.error());
    auto resolution = resoudre(*catalogue, *doc, capacite.string());
    if (!resolution) return tl::unexpected(resolution.error());
    std::ofstream flux(sortie, std::ios::binary | std::ios::trunc);
    flux << generer(*resolution);
    flux.close();
    if (!flux) return tl::unexpected(sortie.string() + ": cannot be written");
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: resoudre_autorisations <plugins folder> <core.json> "
                     "<capability.json> <output.cpp>\n";
        return 2;
    }
    try {
        auto r = executer(argv[1], argv[2], argv[3], argv[4]);
        if (!r) {
            std::cerr << "resoudre_autorisations: " << r.error() << "\n";
            return 1;
        }
    } catch (const std::exception& e) {
        // Values of an unexpected type in the data (nlohmann reports them by throwing).
        std::cerr << "resoudre_autorisations: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
