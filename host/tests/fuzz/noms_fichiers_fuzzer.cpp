// The names the web view hands over: a download's suggested name, made the file name it is saved
// under, and a drag's address list, made the paths the page gets.
//
// Input: one byte; even, the rest is a suggested name and the byte's upper bits pick the length
// limit; odd, the rest is a text/uri-list.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include <glib.h>

#include "noyau/chemins/nom_telechargement.hpp"
#include "noyau/ouverture/motif_glob.hpp"
#include "plateforme/gtk/glisser_deposer.hpp"
#include "propriete.hpp"

namespace {

using namespace velmar;
using velmar::fuzz::verifier;

bool controle(std::string_view nom) {
    for (std::size_t i = 0; i < nom.size(); ++i) {
        const auto c = static_cast<unsigned char>(nom[i]);
        if (c < 0x20 || c == 0x7F) return true;
        if (c == 0xC2 && i + 1 < nom.size() && static_cast<unsigned char>(nom[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(nom[i + 1]) <= 0x9F)
            return true;
    }
    return false;
}

// A name the folder takes and the page can be told: one component, UTF-8, no control character.
void nom_sain(const std::string& nom, std::size_t limite) {
    verifier(!nom.empty() && nom != "." && nom != "..", "a name names a file");
    verifier(nom.find('/') == std::string::npos, "a name is one component");
    verifier(ouverture::utf8_valide(nom), "a name is UTF-8");
    verifier(!controle(nom), "a name holds no control character");
    verifier(nom.size() <= limite, "a name fits the file system");
}

void nom_telechargement(std::string_view suggere, std::size_t limite) {
    const std::string entier =
        chemins::nom_telechargement(suggere, std::numeric_limits<std::size_t>::max());
    const std::string nom = chemins::nom_telechargement(suggere, limite);
    nom_sain(entier, std::numeric_limits<std::size_t>::max());
    nom_sain(nom, limite);

    // A name that is already sound comes through as it is.
    const auto barre = suggere.rfind('/');
    const std::string_view dernier =
        barre == std::string_view::npos ? suggere : suggere.substr(barre + 1);
    if (!dernier.empty() && dernier != "." && dernier != ".." && ouverture::utf8_valide(dernier) &&
        !controle(dernier))
        verifier(entier == dernier, "a sound name is kept");

    if (entier.size() <= limite) {
        verifier(nom == entier, "a name that fits is not cut");
    } else {
        // Cut at a character boundary: at most a character's three other bytes are lost.
        verifier(nom.size() + 3 >= limite, "a cut name fills the limit");
        auto point = entier.rfind('.');
        if (point == 0) point = std::string::npos;
        if (point != std::string::npos && entier.size() - point <= limite / 2) {
            const std::string_view extension = std::string_view(entier).substr(point);
            verifier(nom.ends_with(extension), "a cut name keeps its extension");
            verifier(entier.starts_with(nom.substr(0, nom.size() - extension.size())),
                     "a cut name begins as the whole one");
        } else {
            verifier(entier.starts_with(nom), "a cut name begins as the whole one");
        }
    }

    for (unsigned n : {1u, 10u, 1000u}) {
        const std::string variante = chemins::variante_nom(nom, n, limite);
        nom_sain(variante, limite);
        // Not always another name: a cut name may already end as its variant does, and the
        // caller then goes on to the next number.
        verifier(variante.find(" (" + std::to_string(n) + ")") != std::string::npos,
                 "a variant carries its number");
    }
}

void chemins_deposes(const std::string& liste) {
    gchar** uris = g_uri_list_extract_uris(liste.c_str());
    const auto deposes = plateforme::gtk::lire_chemins_deposes(uris);
    // What the page reads: the paths as the event carries them, in JSON text.
    const auto lus = pont::Json::parse(
        deposes.chemins.dump(-1, ' ', false, pont::Json::error_handler_t::replace));
    std::size_t k = 0, e = 0;
    for (gchar** uri = uris; *uri; ++uri) {
        gchar* fichier = g_filename_from_uri(*uri, nullptr, nullptr);
        if (!fichier) continue;
        if (k < lus.size() && lus[k].get<std::string>() == fichier) {
            ++k;
        } else {
            verifier(!ouverture::utf8_valide(fichier), "only a path JSON cannot carry is left out");
            verifier(e < deposes.ecartes.size() && deposes.ecartes[e] == *uri,
                     "a file left out is named");
            ++e;
        }
        g_free(fichier);
    }
    verifier(k == lus.size() && e == deposes.ecartes.size(),
             "the page gets each file's own path, in order, and nothing else");
    g_strfreev(uris);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
    if (taille == 0) return 0;
    const std::string reste(reinterpret_cast<const char*>(donnees) + 1, taille - 1);
    if (donnees[0] & 1) {
        chemins_deposes(reste.substr(0, reste.find('\0')));
        return 0;
    }
    // From 64, the least a name is given, to 255.
    nom_telechargement(reste, 64 + static_cast<std::size_t>(donnees[0] >> 1) * 191 / 127);
    return 0;
}
