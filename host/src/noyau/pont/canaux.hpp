#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "noyau/pont/canal.hpp"
#include "noyau/pont/evaluateur.hpp"

namespace velmar::pont {

inline constexpr const char* PREFIXE_CANAL = "__CHANNEL__:";
// The bridge's own command that hands the page a stored message; never checked by the access list.
inline constexpr const char* COMMANDE_DONNEES_CANAL = "__canal_donnees__";
inline constexpr const char* ENTETE_ID_CANAL = "Hote-Bureau-Canal-Id";
// Messages this large or larger go through the command channel rather than into a script.
inline constexpr std::size_t LIMITE_JSON_EN_LIGNE = 8192;
inline constexpr std::size_t LIMITE_OCTETS_EN_LIGNE = 1024;

using CorpsDonnees = std::variant<Json, Octets>;

// Large messages waiting for the page to fetch them, keyed by a process-wide counter.
class MagasinDonnees {
  public:
    std::uint32_t deposer(CorpsDonnees corps);
    std::optional<CorpsDonnees> retirer(std::uint32_t id);

  private:
    std::atomic<std::uint32_t> prochain_{0};
    std::mutex verrou_;
    std::map<std::uint32_t, CorpsDonnees> donnees_;
};

// The script (run in the document that holds `rappel`) that fetches stored message `donnees` and
// hands `suite`, written with the fetched value as r, to `rappel`.
std::string corps_recuperation(std::uint32_t donnees, std::uint32_t rappel,
                               const std::string& suite);

class CanalPage final : public Canal {
  public:
    CanalPage(std::uint32_t id, std::string webview, Evaluateur& evaluateur,
              MagasinDonnees& magasin)
        : id_(id), webview_(std::move(webview)), evaluateur_(evaluateur), magasin_(magasin) {}
    ~CanalPage() override;  // the end notice, with the number of messages sent

    void envoyer(const Json& message) override;
    void envoyer_octets(Octets message) override;

  private:
    void livrer_en_ligne(std::uint32_t index, const std::string& litteral);
    void livrer_par_requete(std::uint32_t index, CorpsDonnees corps);

    std::uint32_t id_;
    std::string webview_;
    Evaluateur& evaluateur_;
    MagasinDonnees& magasin_;
    std::atomic<std::uint32_t> index_{0};
};

}  // namespace velmar::pont
