#include <brotli/decode.h>

#include <algorithm>
#include <memory>

#include "noyau/ressources/table_ressources.hpp"

namespace velmar::ressources {

namespace {

constexpr std::size_t PAS = 4096;

struct LibererDecodeur {
    void operator()(BrotliDecoderState* etat) const { BrotliDecoderDestroyInstance(etat); }
};

std::optional<Octets> decompresser(std::span<const std::uint8_t> flux) {
    std::unique_ptr<BrotliDecoderState, LibererDecodeur> etat(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!etat) return std::nullopt;

    // The stored length is the first capacity: small and incompressible files then need no
    // second allocation.
    Octets sortie;
    sortie.reserve(flux.size());
    std::size_t lu = 0;
    while (true) {
        std::size_t disponible = std::min(PAS, flux.size() - lu);
        const std::uint8_t* entree = flux.data() + lu;
        // No output buffer: the decoder keeps its output and hands it over below, which spares
        // zero-filling a buffer that is overwritten at once.
        std::size_t place = 0;
        const BrotliDecoderResult resultat = BrotliDecoderDecompressStream(
            etat.get(), &disponible, &entree, &place, nullptr, nullptr);
        const std::size_t lu_avant = lu;
        const std::size_t ecrit_avant = sortie.size();
        lu = static_cast<std::size_t>(entree - flux.data());
        while (BrotliDecoderHasMoreOutput(etat.get())) {
            std::size_t taille = PAS;
            const std::uint8_t* morceau = BrotliDecoderTakeOutput(etat.get(), &taille);
            sortie.insert(sortie.end(), morceau, morceau + taille);
        }
        switch (resultat) {
            case BROTLI_DECODER_RESULT_SUCCESS:
                return sortie;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
                if (lu == flux.size()) return std::nullopt;  // the stream stops before its end
                break;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
                // A decoder that neither reads nor writes would spin here for ever.
                if (lu == lu_avant && sortie.size() == ecrit_avant) return std::nullopt;
                break;
            default:
                return std::nullopt;
        }
    }
}

}  // namespace

std::optional<Octets> lire_ressource(const TableRessources& table, std::string_view cle) {
    const EntreeRessource* entree = table.ressources.trouver(cle);
    if (entree == nullptr) return std::nullopt;
    return decompresser(entree->octetsCompresses);
}

std::vector<politique::EmpreintePolitique> empreintes_page(const TableRessources& table,
                                                           std::string_view cle) {
    std::vector<politique::EmpreintePolitique> empreintes(table.empreintesScripts.begin(),
                                                          table.empreintesScripts.end());
    if (const EntreeEmpreintesPage* page = table.empreintesPages.trouver(cle))
        empreintes.insert(empreintes.end(), page->empreintes.begin(), page->empreintes.end());
    return empreintes;
}

}  // namespace velmar::ressources
