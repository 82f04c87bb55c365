#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include "noyau/mise_a_jour/client_http.hpp"
#include "noyau/mise_a_jour/empreinte_progressive.hpp"
#include "noyau/mise_a_jour/tampon_paquet.hpp"
#include "noyau/mise_a_jour/verification.hpp"

namespace velmar::mise_a_jour {

// The verified package bytes that `download` keeps for a later `install`.
struct OctetsTelecharges {
    TamponPaquet octets;
};

struct OptionsTelechargement {
    std::optional<std::vector<EnteteHttp>> entetes;  // replace those of the check
    std::optional<std::chrono::milliseconds> delai;
};

// From the download's arguments: the headers are checked like the check's.
tl::expected<OptionsTelechargement, std::string> construire_options_telechargement(
    std::optional<std::vector<EnteteHttp>> headers, std::optional<std::uint64_t> timeout);

using VerificateurSignature = std::function<tl::expected<void, std::string>(
    std::span<const std::uint8_t> donnees, std::string_view signature_base64,
    std::string_view cle_publique_base64)>;

// Prepares the digest taken while the package arrives (EmpreinteProgressive::preparer), or
// null to check the whole buffer only once it is complete.
using FabriqueEmpreinte = std::function<std::unique_ptr<EmpreinteProgressive>(
    std::string_view signature_base64, std::string_view cle_publique_base64)>;

// Given the room just reserved after the bytes, may start work that readies its memory; the
// returned guard ends that work and is released before the buffer grows again or goes.
using PreparateurTampon = std::function<std::shared_ptr<void>(std::span<std::uint8_t> reserve)>;

// Receives each progress message, in order. A failed send is the channel's business.
using EmetteurProgres = std::function<void(const nlohmann::ordered_json& message)>;

// An unsigned decimal number, a leading "+" accepted; anything else is no length.
std::optional<std::uint64_t> lire_longueur_contenu(std::string_view valeur);

// "404 Not Found"; an unregistered code reads "<unknown status code>".
std::string texte_statut(std::uint16_t statut);

nlohmann::ordered_json message_debut(std::optional<std::uint64_t> longueur);
nlohmann::ordered_json message_progres(std::size_t longueur_morceau);
nlohmann::ordered_json message_fin();

// Fetches the package of the found update (a copy of it), reports Started/Progress/Finished,
// holds the whole body in one buffer and checks its signature against the configured key.
// With `empreinte`, a prehashed signature's digest is taken on a second thread as the chunks
// land, so the check overlaps the download; `verifier` still decides every failure.
tl::expected<TamponPaquet, std::string> telecharger(
    MiseAJourTrouvee trouvee, const OptionsTelechargement& options, ClientHttp& client,
    const EmetteurProgres& emettre, const VerificateurSignature& verifier,
    const FabriqueEmpreinte& empreinte = {}, const PreparateurTampon& preparer_tampon = {});

}  // namespace velmar::mise_a_jour
