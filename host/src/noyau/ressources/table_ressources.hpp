#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "noyau/politique/empreinte_politique.hpp"
#include "noyau/ressources/carte_parfaite.hpp"

namespace velmar::ressources {

using Octets = std::vector<std::uint8_t>;

struct EntreeRessource {
    // "/" and the file's path in the front-end folder, "/" between segments.
    std::string_view cle;
    // One complete Brotli stream of the whole file.
    std::span<const std::uint8_t> octetsCompresses;
};

struct EntreeEmpreintesPage {
    std::string_view cle;
    std::span<const politique::EmpreintePolitique> empreintes;
};

// The front-end folder as compiled into the program: read-only, shared by every request.
struct TableRessources {
    CarteParfaite<EntreeRessource> ressources;
    // One per ".js"/".mjs" asset, over its plain bytes, in the order the folder was listed.
    std::span<const politique::EmpreintePolitique> empreintesScripts;
    // Inline scripts of each HTML asset.
    CarteParfaite<EntreeEmpreintesPage> empreintesPages;
};

// The table generated from the front-end folder (target velmar_table_ressources).
const TableRessources& table_embarquee();

// The plain bytes stored under the key, decompressed afresh. Absent for a key that is not in
// the table and for a stream that does not decompress.
std::optional<Octets> lire_ressource(const TableRessources& table, std::string_view cle);

// Every script-file hash in stored order, then the inline-script hashes of that page.
std::vector<politique::EmpreintePolitique> empreintes_page(const TableRessources& table,
                                                           std::string_view cle);

}  // namespace velmar::ressources
