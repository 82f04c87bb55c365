// Serves one look-up so the table is really linked in; built with and without it.
#include <cstdio>

#include "noyau/ressources/table_ressources.hpp"

#ifdef AVEC_TABLE
namespace velmar::ressources {
const TableRessources& table_synthetique();
}
#endif

int main(int argc, char**) {
#ifdef AVEC_TABLE
    const auto& table = velmar::ressources::table_synthetique();
#else
    static const velmar::ressources::TableRessources table{};
#endif
    const auto octets = velmar::ressources::lire_ressource(table, argc > 1 ? "/index.html" : "/");
    std::printf("%zu\n", octets ? octets->size() : 0);
    return 0;
}
