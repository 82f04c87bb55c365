#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

#include "noyau/ressources/table_ressources.hpp"

// Build-time side of the asset table: turns the front-end folder into the table's data and into
// the sources compiled into the program. Shared by the generator program and the tests.
namespace velmar::generation {

using ressources::Octets;

struct FichierSource {
    std::string cle;  // "/" and the path in the folder, "/" between segments
    Octets octets;
};

// Every regular file under the folder, sorted by key so the table does not depend on the order
// in which the file system lists a folder.
tl::expected<std::vector<FichierSource>, std::string> lister_dossier(
    const std::filesystem::path& dossier);

// One complete Brotli stream of the bytes, quality 11.
Octets compresser(std::span<const std::uint8_t> octets);

struct BilanCompression {
    std::vector<Octets> flux;  // in the files' order
    std::size_t recompresses = 0;
};

// Compresses every file on `fils` threads. With a cache folder, a file whose bytes were already
// compressed is read back from there instead, so a change to one file recompresses only it.
BilanCompression compresser_fichiers(const std::vector<FichierSource>& fichiers,
                                     const std::optional<std::filesystem::path>& cache,
                                     unsigned fils);

// "'sha256-" + standard base64 of the digest + "'".
std::string empreinte_sha256(std::span<const std::uint8_t> octets);

// The exact text between the tags of every script element without a "src" attribute.
std::vector<std::string_view> scripts_en_ligne(std::string_view html);

// A script's text as the HTML parser hands it over to be run, and hashed by the browser: every
// CR LF and every lone CR read as one LF.
std::string texte_execute(std::string_view script);

struct CarteConstruite {
    std::uint64_t graine = 0;
    std::vector<ressources::Deplacement> deplacements;
    std::vector<std::size_t> ordre;  // ordre[slot] = index of the key standing there
};

// Places every key in a slot of its own with one displacement pair per five keys, rounded up;
// nothing when no pairs fit with this seed.
std::optional<CarteConstruite> construire_carte(std::span<const std::string> cles,
                                                std::uint64_t graine);

// A table held in memory: owns its bytes and gives the same view the compiled table does.
class TableConstruite {
  public:
    TableConstruite() = default;
    TableConstruite(const TableConstruite&) = delete;
    TableConstruite& operator=(const TableConstruite&) = delete;
    TableConstruite(TableConstruite&&) = default;
    TableConstruite& operator=(TableConstruite&&) = default;

    const ressources::TableRessources& vue() const { return vue_; }

    std::uint64_t graine = 0;
    std::vector<ressources::Deplacement> deplacementsRessources;
    std::vector<std::string> cles;  // slot order
    std::vector<Octets> flux;       // slot order
    std::vector<std::string> empreintesScripts;
    std::vector<ressources::Deplacement> deplacementsPages;
    // Page key → its inline-script hashes, in slot order.
    std::vector<std::pair<std::string, std::vector<std::string>>> pages;

  private:
    friend tl::expected<TableConstruite, std::string> construire_table(
        const std::vector<FichierSource>&, std::vector<Octets>);
    void lier();

    std::vector<ressources::EntreeRessource> entrees_;
    std::vector<politique::EmpreintePolitique> scripts_;
    std::vector<std::vector<politique::EmpreintePolitique>> empreintesDePage_;
    std::vector<ressources::EntreeEmpreintesPage> entreesPages_;
    ressources::TableRessources vue_;
};

// The table of the files with their compressed streams (same order). Both maps share one seed,
// the first from a fixed start that places every key of both.
tl::expected<TableConstruite, std::string> construire_table(
    const std::vector<FichierSource>& fichiers, std::vector<Octets> flux);

struct SourcesGenerees {
    std::string cpp;         // the table and `const TableRessources& <fonction>()`
    std::string assembleur;  // the stored bytes, by .incbin of the blob
    Octets blob;
};

// `fonction` is defined in namespace velmar::ressources; `chemin_blob` is where the blob will be
// written, as the assembler must find it.
SourcesGenerees emettre_sources(const TableConstruite& table, std::string_view fonction,
                                const std::filesystem::path& chemin_blob);

}  // namespace velmar::generation
