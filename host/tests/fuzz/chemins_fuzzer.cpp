// The path service's commands with arbitrary arguments, held to the lexical rules of this
// system's paths, and the reader of the desktop's user-dirs file with arbitrary content.
//
// Input: one byte; even, the rest is the JSON arguments given to every path command; odd, the
// rest is a user-dirs file, with a folder name after its first NUL byte.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "noyau/chemins/chemin_posix.hpp"
#include "noyau/chemins/dossier_base.hpp"
#include "noyau/chemins/dossiers_utilisateur.hpp"
#include "noyau/pont/invocation.hpp"
#include "plateforme/posix/chemins/dossiers.hpp"
#include "plateforme/posix/chemins/service_chemins.hpp"
#include "propriete.hpp"

namespace {

using namespace velmar;
using pont::Json;

using velmar::fuzz::verifier;

// The rule in its plainest form: split at "/", drop empty and "." names, let ".." take back
// the name before it (at the root there is none to take; in a relative path it stays).
std::string normalise_attendu(const std::string& chemin) {
    // An empty path counts as relative, and so it ends as ".".
    const bool absolu = chemin.starts_with('/');
    std::vector<std::string> pile;
    std::string nom;
    // Each finished name is applied to the stack as it is read: "a/../../b" pushes a, pops it,
    // then keeps ".." because the stack is empty and the path is relative, giving "../b";
    // "/a/../.." gives "/" because a ".." at the root is dropped.
    auto pousser = [&] {
        if (nom.empty() || nom == ".") {
        } else if (nom != "..") {
            pile.push_back(nom);
        } else if (!pile.empty() && pile.back() != "..") {
            pile.pop_back();
        } else if (!absolu) {
            pile.push_back(nom);
        }
        nom.clear();
    };
    for (char c : chemin) {
        if (c == '/')
            pousser();
        else
            nom += c;
    }
    // The last name has no "/" after it, so it is pushed here; a trailing "/" leaves an empty
    // name, which is ignored.
    pousser();
    std::string r = absolu ? "/" : "";
    for (std::size_t i = 0; i < pile.size(); ++i) r += (i ? "/" : "") + pile[i];
    // Nothing left of a relative path reads as "."; an absolute path always keeps at least "/".
    return r.empty() ? "." : r;
}

std::optional<Json> appeler(chemins::ServiceChemins& service, const std::string& commande,
                            const Json& arguments) {
    pont::Invocation inv;
    inv.nom_complet = "plugin:path|" + commande;
    inv.commande = commande;
    inv.arguments = arguments;
    std::optional<pont::ReponseCommande> reponse;
    // The responder writes into the local `reponse` by reference, so the check below requires
    // `traiter` to answer before it returns.
    inv.repondeur =
        std::make_shared<pont::Repondeur>([&](pont::ReponseCommande r) { reponse = std::move(r); });
    verifier(service.traiter(inv), "the path service knows its commands");
    verifier(reponse.has_value(), "every path command is answered");
    const auto* corps = std::get_if<Json>(&reponse->corps);
    verifier(corps != nullptr, "path commands answer JSON");
    // A failed command must still answer with JSON, and that JSON must be a string.
    if (!reponse->succes) {
        verifier(corps->is_string(), "a refusal is a text");
        return std::nullopt;
    }
    return *corps;
}

void commandes(const Json& arguments) {
    // One service serves every input of the run, so any state it keeps carries over from one input
    // to the next.
    static chemins::ServiceChemins service;
    const bool objet = arguments.is_object();
    // A key counts only when the arguments are an object and its value is a string; a number, null
    // or absent key all give nothing.
    const auto texte = [&](const char* cle) -> std::optional<std::string> {
        if (objet && arguments.contains(cle) && arguments[cle].is_string())
            return arguments[cle].get<std::string>();
        return std::nullopt;
    };

    const auto chemin = texte("path");
    for (const char* c : {"normalize", "is_absolute", "dirname", "extname", "basename"}) {
        const auto r = appeler(service, c, arguments);
        // "ext" is optional for basename; a non-text "ext" refuses it.
        const bool ext_valide = !objet || !arguments.contains("ext") ||
                                arguments["ext"].is_null() || arguments["ext"].is_string();
        // Only "path" decides the first four commands, and "ext" also decides basename: {"path":
        // 3} refuses all five, and {"path": "a", "ext": 5} refuses only basename.
        verifier(r.has_value() ==
                     (chemin.has_value() && (std::string_view(c) != "basename" || ext_valide)),
                 "a path command runs exactly when its arguments are texts");
    }

    // The pure functions are checked directly on the same text, apart from the service.
    if (chemin) {
        const auto n = chemins::posix::normaliser(*chemin);
        verifier(n == normalise_attendu(*chemin), "normalize follows the lexical rule");
        // Normalising twice must change nothing.
        verifier(chemins::posix::normaliser(n) == n, "a normalised path stays as it is");
        verifier(chemins::posix::est_absolu(*chemin) == chemin->starts_with('/'),
                 "absolute means a leading '/'");
        const auto base = chemins::posix::nom_base(n);
        const auto dossier = chemins::posix::nom_dossier(n);
        const auto ext = chemins::posix::extension(n);
        verifier(base.find('/') == std::string::npos, "a base name holds no separator");
        // The dot may not start the base name, so ".bashrc" has no extension, while "a.tar.gz" may
        // give ".gz".
        verifier(ext.empty() || (ext[0] == '.' && base.ends_with(ext) && base != ext),
                 "an extension ends the base name, after a dot that does not begin it");
        // A normalised path with a last name is its folder joined to that name.
        if (n != "/" && n != "." && !base.empty() && base != "..")
            verifier(chemins::posix::joindre({dossier, base}) == n,
                     "a path is its folder joined to its base name");
    }

    if (objet && arguments.contains("paths")) {
        const auto joint = appeler(service, "join", arguments);
        const auto resolu = appeler(service, "resolve", arguments);
        // An empty array counts as a list of texts, and join is then expected to give ".".
        bool textes = arguments["paths"].is_array();
        if (textes)
            for (const auto& p : arguments["paths"]) textes = textes && p.is_string();
        verifier(joint.has_value() == textes, "join takes a list of texts");
        if (joint) {
            // Non-empty parts are joined with "/", and an absolute part later in the list does not
            // restart the path: ["a", "/b"] gives "a//b/", which normalises to "a/b".
            std::string concat;
            for (const auto& p : arguments["paths"]) {
                const auto s = p.get<std::string>();
                if (s.empty()) continue;
                concat += s + "/";
            }
            verifier(joint->get<std::string>() == normalise_attendu(concat),
                     "join is the normalised concatenation");
        }
        if (resolu) {
            const auto r = resolu->get<std::string>();
            verifier(r.starts_with('/') && normalise_attendu(r) == r,
                     "resolve gives a normalised absolute path");
            std::string depuis;
            // Parts are taken from the last one backwards and stop at the first absolute one:
            // ["/x", "y", "/z", "w"] gives "/z/w/".
            for (auto it = arguments["paths"].rbegin(); it != arguments["paths"].rend(); ++it) {
                const auto s = it->get<std::string>();
                if (s.empty()) continue;
                depuis = s + "/" + depuis;
                if (s.starts_with('/')) break;
            }
            // With no absolute part, the expectation is built on the current folder, which is
            // dereferenced without a check.
            if (!depuis.starts_with('/'))
                verifier(r == normalise_attendu(*chemins::dossier_courant() + "/" + depuis),
                         "resolve starts from the current folder");
            else
                verifier(r == normalise_attendu(depuis),
                         "resolve starts at the last absolute path");
        }
    }

    // Only unsigned integers 1 to 23 decode; 0, 24, -1, 1.5 and text are refused.
    if (objet && arguments.contains("directory")) {
        const auto d =
            pont::DecodeurArgument<chemins::DossierBase>::decoder(arguments["directory"]);
        const auto& v = arguments["directory"];
        const bool admis =
            v.is_number_unsigned() && v.get<std::uint64_t>() >= 1 && v.get<std::uint64_t>() <= 23;
        verifier(d.has_value() == admis, "a folder is asked by a number from 1 to 23");
    }
}

// A backslash goes before each of the four characters that have a meaning inside a double-quoted
// value, so arbitrary text survives being written as one.
std::string echapper(std::string_view s) {
    std::string r;
    for (char c : s) {
        if (c == '"' || c == '\\' || c == '$' || c == '`') r += '\\';
        r += c;
    }
    return r;
}

// A lone "/" is kept, so the root does not become empty.
std::string sans_barres_finales(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

void dossiers_utilisateur(std::string_view donnees) {
    // Bytes before the first NUL are the file; without a NUL the whole input is the file and the
    // name is empty.
    const auto nul = donnees.find('\0');
    const std::string_view contenu = donnees.substr(0, nul);
    std::string suite(nul == std::string_view::npos ? "" : donnees.substr(nul + 1));
    // Line breaks are removed from the name so that the lines added below stay one line each.
    std::erase(suite, '\n');
    const std::string maison = "/home/u";

    // Both names are read from the same content.
    for (const std::string nom : {"DOWNLOAD", "DESKTOP"}) {
        const auto lu = chemins::lire_dossier_utilisateur(contenu, nom, maison);
        if (lu) {
            verifier(lu->starts_with('/'), "a folder read is absolute");
            verifier(lu->find('\n') == std::string::npos, "a folder read holds no line break");
            verifier(*lu == "/" || !lu->ends_with('/'), "a folder read has no trailing '/'");
        }
        // A line written for the name, then a comment: the line wins, the comment changes nothing.
        const std::string absolu = "/" + suite;
        // The added line comes after all of the input's content, so it is the last one for the
        // name, and the commented line after it must not count.
        const std::string ajout = std::string(contenu) + "\nXDG_" + nom + "_DIR=\"" +
                                  echapper(absolu) + "\"\n# XDG_" + nom + "_DIR=\"/ailleurs\"\n";
        verifier(
            chemins::lire_dossier_utilisateur(ajout, nom, maison) == sans_barres_finales(absolu),
            "the last line for the name gives its folder");
        // This line has spaces before the key and around "=", and no final line break, so the
        // reader must accept both.
        const std::string relatif =
            std::string(contenu) + "\n  XDG_" + nom + "_DIR = \"$HOME/" + echapper(suite) + "\"";
        // An empty name gives "/home/u/", which is expected to read as "/home/u".
        verifier(chemins::lire_dossier_utilisateur(relatif, nom, maison) ==
                     sans_barres_finales(maison + "/" + suite),
                 "\"$HOME\" stands for the home folder");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
    // With no first byte there is no mode to choose, so empty input is skipped.
    if (taille == 0) return 0;
    const std::string_view reste(reinterpret_cast<const char*>(donnees) + 1, taille - 1);
    // Only the low bit of the first byte chooses the mode; the rest of that byte is ignored.
    if (donnees[0] & 1) {
        dossiers_utilisateur(reste);
        return 0;
    }
    // The parse does not throw: text that is not valid JSON yields a discarded value, which is
    // skipped.
    const Json arguments = Json::parse(reste, nullptr, false);
    if (!arguments.is_discarded()) commandes(arguments);
    return 0;
}
