// The download's buffer against announced lengths that lie: the room taken follows the bytes
// received, and ends at the announced length when the body honours it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "noyau/mise_a_jour/telechargement.hpp"

namespace velmar::mise_a_jour {
namespace {

// Answers 200 with the given Content-Length, then the body in pieces of `piece` bytes; ends
// with a broken body when asked.
class ClientAnnonce final : public ClientHttp {
  public:
    std::string longueur;
    std::size_t corps = 0;
    std::size_t piece = 16 * 1024;
    bool coupe = false;

    tl::expected<void, ErreurHttp> executer(const RequeteHttp& requete,
                                            RecepteurHttp& recepteur) override {
        if (!recepteur.sur_tete({200, "OK", {{"Content-Length", longueur}}})) return {};
        const std::string bloc(piece, 'p');
        for (std::size_t envoye = 0; envoye < corps; envoye += piece) {
            const std::size_t n = std::min(piece, corps - envoye);
            auto ok =
                recepteur.sur_morceau({reinterpret_cast<const std::uint8_t*>(bloc.data()), n});
            if (!ok) return tl::unexpected(ErreurHttp{GenreErreurHttp::Recepteur, ok.error()});
        }
        if (coupe)
            return tl::unexpected(
                ErreurHttp{GenreErreurHttp::Corps, texte_erreur_corps(requete.adresse)});
        return {};
    }
};

struct Mesure {
    std::size_t plus_grande_reserve = 0;  // room reserved after the bytes, at its largest
    tl::expected<TamponPaquet, std::string> resultat = tl::unexpected(std::string());
};

Mesure telecharger_annonce(ClientAnnonce& client) {
    MiseAJourTrouvee trouvee;
    trouvee.url_paquet = "https://c/p.exe";
    trouvee.reglages = std::make_shared<ReglagesMiseAJour>();
    Mesure m;
    const PreparateurTampon espion = [&m](std::span<std::uint8_t> reserve) {
        m.plus_grande_reserve = std::max(m.plus_grande_reserve, reserve.size());
        // Every byte of the room is writable memory of the buffer.
        if (!reserve.empty()) reserve.back() = 0;
        return std::shared_ptr<void>();
    };
    const VerificateurSignature accepter = [](auto, auto, auto) {
        return tl::expected<void, std::string>{};
    };
    m.resultat = telecharger(
        trouvee, {}, client, [](const auto&) {}, accepter, {}, espion);
    return m;
}

TEST(TamponTelechargement, AnnouncedLengthTakesNoMemoryBeforeTheBytes) {
    ClientAnnonce client;
    client.longueur = std::to_string(std::uint64_t{1} << 30);  // 1 GiB announced
    client.corps = 3000;
    client.coupe = true;
    const auto m = telecharger_annonce(client);
    ASSERT_FALSE(m.resultat);
    EXPECT_EQ(m.resultat.error().rfind("request or response body error", 0), 0u);
    EXPECT_LE(m.plus_grande_reserve, std::size_t{1} << 20);

    // A length beyond any memory is only a hint too.
    client.longueur = "18446744073709551615";
    EXPECT_LE(telecharger_annonce(client).plus_grande_reserve, std::size_t{1} << 20);
}

TEST(TamponTelechargement, BodiesOfEveryLengthArriveWhole) {
    struct Cas {
        const char* quoi;
        std::string longueur;
        std::size_t corps;
    };
    const std::size_t grand = (std::size_t{5} << 20) + 12345;
    const std::vector<Cas> cas = {
        {"as announced", std::to_string(grand), grand},
        {"no length", "", grand},
        {"more than announced", "1000", grand},
        {"less than announced", std::to_string(grand * 4), grand},
        {"empty", "0", 0},
    };
    for (const auto& c : cas) {
        ClientAnnonce client;
        client.longueur = c.longueur;
        client.corps = c.corps;
        client.piece = 100000;
        const auto m = telecharger_annonce(client);
        ASSERT_TRUE(m.resultat) << c.quoi << ": " << m.resultat.error();
        ASSERT_EQ(m.resultat->size(), c.corps) << c.quoi;
        EXPECT_TRUE(std::all_of(m.resultat->begin(), m.resultat->end(), [](std::uint8_t o) {
            return o == 'p';
        })) << c.quoi;
        EXPECT_LE(m.resultat->capacite(), std::max<std::size_t>(2 * c.corps, 1u << 20)) << c.quoi;
    }
    // Growth stops exactly at an honest announced length: no room left over.
    ClientAnnonce client;
    client.longueur = std::to_string(grand);
    client.corps = grand;
    EXPECT_EQ(telecharger_annonce(client).resultat->capacite(), grand);
}

}  // namespace
}  // namespace velmar::mise_a_jour
