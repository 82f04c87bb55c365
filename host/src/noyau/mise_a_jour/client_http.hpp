#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

namespace velmar::mise_a_jour {

using EnteteHttp = std::pair<std::string, std::string>;

// One request to the update server. Names and values of `entetes` were checked beforehand.
struct RequeteHttp {
    std::string methode = "GET";
    std::string adresse;
    std::vector<EnteteHttp> entetes;
    std::optional<std::chrono::milliseconds> delai;  // for the whole exchange, body included
    std::optional<std::string> proxy;
    bool https_seulement = true;
    bool accepter_certificats_invalides = false;
    bool accepter_noms_hote_invalides = false;
};

struct TeteReponse {
    std::uint16_t statut = 0;
    std::string raison;
    std::vector<EnteteHttp> entetes;

    // The first header of that name, compared without regard to case.
    std::optional<std::string> entete(std::string_view nom) const;
};

// Takes the answer as it arrives: its head first, then the body chunk by chunk.
class RecepteurHttp {
  public:
    virtual ~RecepteurHttp() = default;
    // Returns false to stop the exchange here without an error (the body is not wanted).
    virtual bool sur_tete(const TeteReponse& tete) = 0;
    // An error stops the exchange and becomes its error text.
    virtual tl::expected<void, std::string> sur_morceau(std::span<const std::uint8_t> morceau) = 0;
};

enum class GenreErreurHttp {
    Construction,  // the client cannot be set up: "builder error"
    Envoi,         // "error sending request for url (...)": network, TLS, time limit
    Corps,         // "request or response body error ...": the body broke off
    Recepteur,     // the receiver's own error
};

struct ErreurHttp {
    GenreErreurHttp genre;
    std::string texte;
};

inline constexpr const char* TEXTE_ERREUR_CONSTRUCTION = "builder error";
std::string texte_erreur_envoi(std::string_view adresse);
std::string texte_erreur_corps(std::string_view adresse);

class ClientHttp {
  public:
    virtual ~ClientHttp() = default;
    // Blocks until the exchange ends. May be called from several threads at once.
    virtual tl::expected<void, ErreurHttp> executer(const RequeteHttp& requete,
                                                    RecepteurHttp& recepteur) = 0;
    // Ends every exchange under way at once, each with its sending error, and refuses those
    // that follow the same way: the host is going. May be called from any thread.
    virtual void interrompre() {}
};

}  // namespace velmar::mise_a_jour
