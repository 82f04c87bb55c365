// Build step: front-end folder → asset table sources (table.cpp, octets.S, octets.bin).
//   generer_ressources --dossier DIST --sortie DIR --fonction table_embarquee
#include <sodium.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "generation.hpp"

namespace fs = std::filesystem;
using namespace velmar::generation;

namespace {

// Outputs that did not change keep their date, so nothing downstream is rebuilt for nothing.
bool ecrire_si_change(const fs::path& chemin, std::string_view contenu) {
    {
        // Reading the current file first lets an unchanged output keep its date. A missing or
        // unreadable file only fails this stream and falls through to the write.
        std::ifstream existant(chemin, std::ios::binary);
        if (existant) {
            const std::string ancien((std::istreambuf_iterator<char>(existant)),
                                     std::istreambuf_iterator<char>());
            if (ancien == contenu) return true;
        }
    }
    // The text is written to a sibling ".tmp" file and then renamed over the target, so the path
    // holds either the old contents or all of the new ones, never a partial write.
    const fs::path provisoire = chemin.string() + ".tmp";
    {
        std::ofstream sortie(provisoire, std::ios::binary | std::ios::trunc);
        sortie.write(contenu.data(), static_cast<std::streamsize>(contenu.size()));
        // A failed open or write leaves the stream failed. The temporary file is then never
        // renamed and the caller gets false.
        if (!sortie) return false;
    }
    std::error_code erreur;
    fs::rename(provisoire, chemin, erreur);
    return !erreur;
}

// Returns exit status 1, so `main` can write `return echouer(...)` on every failure path.
int echouer(const std::string& message) {
    std::fprintf(stderr, "generer_ressources: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path dossier, sortie;
    std::string fonction = "table_embarquee";
    // Options are read as name and value pairs, stepping by two. A last name with no value after
    // it is never read: with argc 4, only i = 1 runs and argv[3] is skipped.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--dossier")
            dossier = argv[i + 1];
        else if (option == "--sortie")
            sortie = argv[i + 1];
        else if (option == "--fonction")
            fonction = argv[i + 1];
        else
            return echouer("unknown option " + option);
    }
    if (dossier.empty() || sortie.empty())
        return echouer("usage: --dossier DIR --sortie DIR [--fonction NAME]");
    // libsodium must be started before any of its functions is called. A negative result means it
    // failed to start.
    if (sodium_init() < 0) return echouer("libsodium cannot start");

    auto fichiers = lister_dossier(dossier);
    if (!fichiers) return echouer(fichiers.error());

    std::error_code erreur;
    fs::create_directories(sortie, erreur);
    if (erreur) return echouer("cannot create " + sortie.string() + ": " + erreur.message());

    // The cache lives inside the output folder. `hardware_concurrency` may report 0, and the max
    // keeps at least one thread.
    BilanCompression bilan = compresser_fichiers(*fichiers, sortie / "cache",
                                                 std::max(1u, std::thread::hardware_concurrency()));
    std::size_t stockes = 0, clairs = 0;
    for (std::size_t i = 0; i < fichiers->size(); ++i) {
        // An empty stream counts as a failed compression of that file. The same loop adds up the
        // stored and plain sizes for the summary line.
        if (bilan.flux[i].empty()) return echouer("cannot compress " + (*fichiers)[i].cle);
        stockes += bilan.flux[i].size();
        clairs += (*fichiers)[i].octets.size();
    }

    auto table = construire_table(*fichiers, std::move(bilan.flux));
    if (!table) return echouer(table.error());

    // The path is made absolute because `octets.S` names it for `.incbin`, and the assembler may
    // run from another folder.
    const fs::path blob = fs::absolute(sortie / "octets.bin");
    const SourcesGenerees sources = emettre_sources(*table, fonction, blob);
    // `&&` stops at the first failed write. The blob is written before the sources that refer to
    // it.
    const bool ecrit =
        ecrire_si_change(blob, std::string_view(reinterpret_cast<const char*>(sources.blob.data()),
                                                sources.blob.size())) &&
        ecrire_si_change(sortie / "octets.S", sources.assembleur) &&
        ecrire_si_change(sortie / "table.cpp", sources.cpp);
    if (!ecrit) return echouer("cannot write into " + sortie.string());

    std::printf("generer_ressources: %zu files, %zu recompressed, %zu bytes stored for %zu\n",
                fichiers->size(), bilan.recompresses, stockes, clairs);
    return 0;
}
