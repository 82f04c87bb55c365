// The opener's front end where it meets the disk: the compiled access list's path scope read
// against a downloads folder of a small temporary tree (files, links in and out, a loop, a
// dangling link), the requested path resolved, its link followed and made canonical, the
// unchanged-file check, and the opening, with a recording handler in place of the desktop's.
// Whatever the path, only the downloads folder or a file right in it with an admitted extension
// is opened, under its canonical path; a file changed between the check and the opening is not.
//
// Input: one byte of flags (bit 0: a program is named; bits 1 to 3: what changes between the
// check and the opening; bit 4: the path is taken in the downloads folder, else bit 5: in the
// tree's root), then the path.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "noyau/autorisations/autorisations_compilees.hpp"
#include "plateforme/posix/ouverture/service_ouverture.hpp"
#include "plateforme/posix/ouverture/systeme.hpp"
#include "propriete.hpp"

namespace {

namespace fs = std::filesystem;
using namespace velmar;
using velmar::fuzz::verifier;

const std::vector<std::string> extensions = {"pdf",  "csv",  "xlsx", "xls",  "docx", "txt",
                                             "xml",  "ics",  "zip",  "json", "png",  "jpg",
                                             "jpeg", "html", "ofx",  "eml"};

void creer(const fs::path& f) { std::ofstream(f, std::ios::binary) << "contenu"; }

std::optional<std::string> canonique(const std::string& chemin) {
    std::unique_ptr<char, decltype(&std::free)> r(::realpath(chemin.c_str(), nullptr), &std::free);
    if (!r) return std::nullopt;
    return std::string(r.get());
}

struct Arbre {
    fs::path racine, telechargements;
    std::string dossier;  // the downloads folder's canonical path
    std::shared_ptr<autorisations::Autorisations> acl;
    std::vector<autorisations::AccesCommande> acces;

    Arbre() {
        std::string modele = (fs::temp_directory_path() / "velmar-fuzz-ouv-XXXXXX").string();
        if (!::mkdtemp(modele.data())) std::abort();
        racine = *canonique(modele);
        const fs::path maison = racine / "maison", config = racine / "config";
        telechargements = maison /
                          "T\xC3\xA9l\xC3\xA9"
                          "chargements";
        fs::create_directories(telechargements / "sous");
        fs::create_directories(config);
        std::ofstream(config / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/T\xC3\xA9l\xC3\xA9"
                                                    "chargements\"\n";
        ::setenv("HOME", maison.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        for (const char* f :
             {"a.pdf", "B.PDF", ".cache.pdf", "note.exe", "sans", "sous/c.pdf", "espace .csv"})
            creer(telechargements / f);
        creer(maison / "secret.pdf");
        const auto lien = [&](const fs::path& cible, const char* nom) {
            fs::create_symlink(cible, telechargements / nom);
        };
        lien("../secret.pdf", "dehors.pdf");
        lien(maison / "secret.pdf", "absolu.pdf");
        lien("a.pdf", "dedans.pdf");
        lien("dehors.pdf", "relais.pdf");
        lien("boucle.pdf", "boucle.pdf");
        lien("absent.pdf", "pendant.pdf");
        lien("..", "parent");
        lien("sous", "sous_lien.pdf");
        dossier = *canonique(telechargements.string());
        remettre();
        acl = std::make_shared<autorisations::Autorisations>(
            autorisations::autorisations_compilees());
        auto g = acl->controler("plugin:opener|open_path", "main", "main",
                                autorisations::Origine::locale());
        if (!g) std::abort();
        acces = std::move(*g);
    }
    ~Arbre() {
        std::error_code e;
        fs::remove_all(racine, e);
    }

    // The files that change between a check and an opening, back as they were.
    void remettre() const {
        std::error_code e;
        for (const char* f : {"mobile.pdf", "mobile", "mobile.bak", "copie.pdf", "nouveau.pdf"})
            fs::remove_all(telechargements / f, e);
        creer(telechargements / "mobile.pdf");
        fs::create_directory(telechargements / "mobile");
        creer(telechargements / "mobile" / "f.pdf");
    }

    // Whether it changed anything.
    bool changer(unsigned genre) const {
        const fs::path m = telechargements / "mobile.pdf";
        std::error_code e;
        switch (genre) {
            case 1:  // removed
                fs::remove(m, e);
                break;
            case 2:  // another file in its place
                creer(telechargements / "copie.pdf");
                fs::rename(telechargements / "copie.pdf", m, e);
                break;
            case 3:  // a link in its place
                creer(telechargements / "copie.pdf");
                fs::remove(m, e);
                fs::create_symlink("copie.pdf", m, e);
                break;
            case 4:  // a folder on the way becomes a link to where it went
                fs::rename(telechargements / "mobile", telechargements / "mobile.bak", e);
                fs::create_directory_symlink("mobile.bak", telechargements / "mobile", e);
                break;
            case 5:  // a file appears
                creer(telechargements / "nouveau.pdf");
                break;
            default:
                return false;
        }
        return true;
    }
};

const Arbre& arbre() {
    static const Arbre a;
    return a;
}

bool admis(const std::string& ouvert, const std::string& dossier) {
    if (ouvert == dossier) return true;
    if (!ouvert.starts_with(dossier + "/")) return false;
    std::string nom = ouvert.substr(dossier.size() + 1);
    if (nom.find('/') != std::string::npos) return false;
    for (char& c : nom)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const auto& e : extensions)
        if (nom.ends_with("." + e)) return true;
    return false;
}

// The whole request as the service runs it on the executor.
void ouvrir(const Arbre& a, const std::string& chemin, const std::optional<std::string>& avec) {
    std::vector<std::string> ouverts;
    const ouverture::GestionnaireDefaut bureau = [&](const std::string& cible,
                                                     bool) -> tl::expected<void, std::string> {
        ouverts.push_back(cible);
        return {};
    };
    const ouverture::Lanceur lanceur =
        [&](const std::vector<std::string>& arguments) -> tl::expected<void, std::string> {
        ouverts.push_back(arguments.back());
        return {};
    };
    const auto r =
        ouverture::ouvrir_chemin_dans_portee(a.acl.get(), a.acces, chemin, avec, lanceur, bureau);
    const std::string refus =
        "Not allowed to open path " + chemin + (avec ? " with " + *avec : std::string());
    verifier(r.has_value() == (ouverts.size() == 1) && ouverts.size() <= 1,
             "an allowed path is opened once, a refused one never");
    if (avec) verifier(!r && r.error() == refus, "no entry admits a named program");
    if (!r) {
        verifier(r.error() == refus || (r.error().find(" (os error ") != std::string::npos &&
                                        r.error().ends_with(")")),
                 "a failure is the refusal or the system's message");
    } else {
        const std::string& o = ouverts[0];
        struct stat st;
        verifier(::lstat(o.c_str(), &st) == 0 && !S_ISLNK(st.st_mode), "what opens is no link");
        verifier(canonique(o) == o, "what opens is named canonically");
        verifier(admis(o, a.dossier),
                 "only the downloads folder or a file of an admitted kind "
                 "right in it opens");
    }
    // A file of an admitted kind right in the folder, named canonically, opens.
    struct stat st;
    if (!avec && ::lstat(chemin.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        canonique(chemin) == chemin && admis(chemin, a.dossier))
        verifier(r.has_value(), "an admitted file opens");
}

// The unchanged-file check, with the disk changed between the check and the opening.
void controle(const Arbre& a, const std::string& chemin, unsigned genre) {
    const auto resolu = ouverture::resoudre_et_relever(chemin);
    if (!resolu) return;
    const bool change = a.changer(genre);
    const auto v = ouverture::verifier_inchange(*resolu);
    struct stat st;
    const bool present = ::lstat(resolu->chemin.c_str(), &st) == 0;
    if (v) {
        verifier(present && !S_ISLNK(st.st_mode), "what passes the check is there and no link");
        verifier(canonique(resolu->chemin) == resolu->chemin, "what passes is canonical");
        if (resolu->identite)
            verifier(
                resolu->identite->peripherique == st.st_dev && resolu->identite->noeud == st.st_ino,
                "what passes is what was checked");
    } else if (v.error() != ouverture::EtatControle::change) {
        verifier(!present && !resolu->identite, "a system error only where nothing was or is");
    }
    // Nothing changed on the way: a checked file named canonically passes.
    if (!change && resolu->identite && present && !S_ISLNK(st.st_mode) &&
        canonique(resolu->chemin) == resolu->chemin)
        verifier(v.has_value(), "an unchanged file passes");
    if (change) a.remettre();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
    if (taille == 0) return 0;
    const Arbre& a = arbre();
    const std::uint8_t drapeaux = donnees[0];
    std::string chemin(reinterpret_cast<const char*>(donnees) + 1, taille - 1);
    if (drapeaux & 16)
        chemin = a.telechargements.string() + "/" + chemin;
    else if (drapeaux & 32)
        chemin = a.racine.string() + "/" + chemin;
    const std::optional<std::string> avec =
        (drapeaux & 1) ? std::optional<std::string>("xdg-open") : std::nullopt;
    ouvrir(a, chemin, avec);
    controle(a, chemin, (drapeaux >> 1) & 7);
    return 0;
}
