/*
 * Implements the page side of channels: parsing a channel argument, a locked store of large
 * payloads keyed by a rising counter, and CanalPage. CanalPage numbers each message and delivers
 * it either inline as a callback script or, when large, through the store and a fetch script from
 * corps_recuperation. Destroying a CanalPage sends an end notice carrying the next index, so the
 * page knows how many messages came before it.
 */
#include "noyau/pont/canaux.hpp"

#include <charconv>

#include "noyau/pont/litteral_js.hpp"

namespace velmar::pont {

// The text after the first PREFIXE_CANAL must be a whole uint32 with nothing after it. An empty,
// signed, overflowing or trailing-text id is refused, and the refusal quotes the value received.
tl::expected<IdCanal, std::string> DecodeurArgument<IdCanal>::decoder(const Json& valeur) {
    const auto refus = [&] {
        const auto texte = valeur.is_string()
                               ? valeur.get<std::string>()
                               : valeur.dump(-1, ' ', false, Json::error_handler_t::replace);
        return tl::unexpected("invalid channel value `" + texte + "`, expected a string in the `" +
                              PREFIXE_CANAL + "ID` format");
    };
    if (!valeur.is_string()) return refus();
    const auto& texte = valeur.get_ref<const std::string&>();
    const auto position = texte.find(PREFIXE_CANAL);
    if (position == std::string::npos) return refus();
    const char* debut = texte.data() + position + std::char_traits<char>::length(PREFIXE_CANAL);
    const char* fin = texte.data() + texte.size();
    std::uint32_t id = 0;
    const auto [suite, erreur] = std::from_chars(debut, fin, id);
    if (erreur != std::errc() || suite != fin || debut == fin) return refus();
    return IdCanal{id};
}

// The counter advances atomically outside the lock, which guards only the map.
std::uint32_t MagasinDonnees::deposer(CorpsDonnees corps) {
    const auto id = prochain_.fetch_add(1);
    std::lock_guard verrou(verrou_);
    donnees_.insert_or_assign(id, std::move(corps));
    return id;
}

// Removes the entry as it returns it, so each deposit can be taken once.
std::optional<CorpsDonnees> MagasinDonnees::retirer(std::uint32_t id) {
    std::lock_guard verrou(verrou_);
    const auto trouve = donnees_.find(id);
    if (trouve == donnees_.end()) return std::nullopt;
    auto corps = std::move(trouve->second);
    donnees_.erase(trouve);
    return corps;
}

// The fetched value is bound to `r` inside the then-callback, so `suite` must be a JavaScript
// expression in r, e.g. "r" or "{message:r,index:3}". A failed fetch is only logged to the
// console.
std::string corps_recuperation(std::uint32_t donnees, std::uint32_t rappel,
                               const std::string& suite) {
    return "window.__HOTE_BUREAU__.invoke(" + chaine_js(COMMANDE_DONNEES_CANAL) +
           ",null,{headers:{" + chaine_js(ENTETE_ID_CANAL) + ":\"" + std::to_string(donnees) +
           "\"}}).then(function(r){window.__HOTE_BUREAU__.runCallback(" + std::to_string(rappel) +
           "," + suite + ")}).catch(function(e){console.error(e)})";
}

void CanalPage::livrer_en_ligne(std::uint32_t index, const std::string& litteral) {
    evaluateur_.evaluer_pour_rappel(webview_, id_,
                                    "window.__HOTE_BUREAU__.runCallback(" + std::to_string(id_) +
                                        ",{message:" + litteral +
                                        ",index:" + std::to_string(index) + "})");
}

void CanalPage::livrer_par_requete(std::uint32_t index, CorpsDonnees corps) {
    const auto donnees = magasin_.deposer(std::move(corps));
    evaluateur_.evaluer_pour_rappel(
        webview_, id_,
        corps_recuperation(donnees, id_, "{message:r,index:" + std::to_string(index) + "}"));
}

// Indexes come from an atomic counter in call order, so concurrent sends still get distinct
// numbers. Any JSON value, scalar or not, whose text reaches LIMITE_JSON_EN_LIGNE goes through the
// store.
void CanalPage::envoyer(const Json& message) {
    const auto index = index_.fetch_add(1);
    std::string texte = texte_json(message);
    if (texte.size() < LIMITE_JSON_EN_LIGNE)
        livrer_en_ligne(index, litteral_js_texte(message, std::move(texte)));
    else
        livrer_par_requete(index, message);
}

void CanalPage::envoyer_octets(Octets message) {
    const auto index = index_.fetch_add(1);
    if (message.size() < LIMITE_OCTETS_EN_LIGNE)
        livrer_en_ligne(index, litteral_js_octets(message));
    else
        livrer_par_requete(index, std::move(message));
}

// index_ then equals the number of messages sent, e.g. after indexes 0, 1 and 2 the end notice
// carries index 3.
CanalPage::~CanalPage() {
    evaluateur_.evaluer_pour_rappel(webview_, id_,
                                    "window.__HOTE_BUREAU__.runCallback(" + std::to_string(id_) +
                                        ",{end:true,index:" + std::to_string(index_.load()) + "})");
}

}  // namespace velmar::pont
