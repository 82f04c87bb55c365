/*
 * Keeps the host's table of page listeners for each web view and routes emitted events to them and
 * to native callbacks. A listen first writes its record into the page document that holds the
 * handler, then adds a host-side entry under one mutex. Documents that leave, or come back from
 * the back/forward cache, report their listeners through avis_document, so the table follows only
 * shown documents. An emission picks the matching listeners under the lock, then runs the delivery
 * scripts and native callbacks after releasing it. ServiceEvenements decodes the four page
 * commands and runs them on the executor, answering through the invocation.
 */
#include "noyau/pont/evenements.hpp"

#include <algorithm>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "noyau/pont/litteral_js.hpp"
#include "noyau/scripts/scripts.hpp"

namespace velmar::pont {

// Walks the text one code point at a time with ICU. U8_NEXT yields a negative value for a
// malformed or truncated UTF-8 sequence, and that fails the name. Accented letters and digits of
// other scripts pass through the property checks. An empty name returns true because the loop
// never runs.
bool nom_evenement_valide(std::string_view nom) {
    const auto* octets = reinterpret_cast<const std::uint8_t*>(nom.data());
    const auto longueur = static_cast<std::int32_t>(nom.size());
    std::int32_t i = 0;
    while (i < longueur) {
        UChar32 c;
        U8_NEXT(octets, i, longueur, c);
        if (c < 0) return false;
        if (c == '-' || c == '/' || c == ':' || c == '_') continue;
        if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) continue;
        if (u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE) continue;
        return false;
    }
    return true;
}

// The string decoder runs first, so a non-string value keeps its own type error; the name rule is
// applied only after that.
tl::expected<NomEvenement, std::string> DecodeurArgument<NomEvenement>::decoder(
    const Json& valeur) {
    auto texte = DecodeurArgument<std::string>::decoder(valeur);
    if (!texte) return tl::unexpected(texte.error());
    if (!nom_evenement_valide(*texte)) return tl::make_unexpected(MESSAGE_NOM_EVENEMENT);
    return NomEvenement{std::move(*texte)};
}

namespace {

using Genre = CibleEvenement::Genre;

// Wire names of the target kinds, shared by serialisation and decoding so the two spellings stay
// in step.
const std::pair<const char*, Genre> GENRES[] = {
    {"Any", Genre::Any},         {"AnyLabel", Genre::AnyLabel},
    {"App", Genre::App},         {"Window", Genre::Window},
    {"Webview", Genre::Webview}, {"WebviewWindow", Genre::WebviewWindow},
};

// Linear search over GENRES; a value absent from the table is written as "Any".
const char* nom_genre(Genre genre) {
    for (const auto& [nom, g] : GENRES)
        if (g == genre) return nom;
    return "Any";
}

// The page-side form of a target. Any and App carry no label, so {kind:"App"} is written without
// one, which matches what the decoder accepts.
Json json_cible(const CibleEvenement& cible) {
    Json j = {{"kind", nom_genre(cible.genre)}};
    if (cible.genre != Genre::Any && cible.genre != Genre::App) j["label"] = cible.label;
    return j;
}

}  // namespace

// Any on either side matches everything. AnyLabel matches any labelled kind with the same label,
// but never App, whichever side it is on. Otherwise kind and label must both agree: a listener
// {Window,"main"} hears an emission aimed at {AnyLabel,"main"} but not one aimed at
// {Webview,"main"}.
bool CibleEvenement::entend(const CibleEvenement& visee) const {
    if (genre == Genre::Any || visee.genre == Genre::Any) return true;
    if (visee.genre == Genre::AnyLabel) return genre != Genre::App && label == visee.label;
    if (genre == Genre::AnyLabel) return visee.genre != Genre::App && label == visee.label;
    return genre == visee.genre && label == visee.label;
}

// Each failure has its own message: not an object, no kind, kind not a string, unknown kind, or a
// missing or non-string label. For Any and App, any label in the input is ignored.
tl::expected<CibleEvenement, std::string> DecodeurArgument<CibleEvenement>::decoder(
    const Json& valeur) {
    if (!valeur.is_object())
        return tl::make_unexpected("invalid type: expected internally tagged enum EventTarget");
    const auto genre = valeur.find("kind");
    if (genre == valeur.end()) return tl::make_unexpected("missing field `kind`");
    if (!genre->is_string())
        return tl::make_unexpected("invalid type: expected variant identifier");
    for (const auto& [nom, g] : GENRES) {
        if (*genre != nom) continue;
        CibleEvenement cible{g, {}};
        if (g == Genre::Any || g == Genre::App) return cible;
        const auto label = valeur.find("label");
        if (label == valeur.end()) return tl::make_unexpected("missing field `label`");
        if (!label->is_string()) return tl::make_unexpected("invalid type: expected a string");
        cible.label = label->get<std::string>();
        return cible;
    }
    return tl::unexpected(
        "unknown variant `" + genre->get<std::string>() +
        "`, expected one of `Any`, `AnyLabel`, `App`, `Window`, `Webview`, `WebviewWindow`");
}

// The id is taken before the lock, so concurrent listens get distinct ids without waiting.
std::uint32_t RegistreEvenements::ecouter(const std::string& webview, const std::string& evenement,
                                          CibleEvenement cible, std::uint32_t rappel) {
    const auto id = prochain_.fetch_add(1);
    // The page-side record first, in the document that holds the handler: a delivery evaluated
    // after it finds it.
    evaluateur_.evaluer_pour_rappel(
        webview, rappel,
        "var e=window.__HOTE_BUREAU_ECOUTEURS__;var n=" + chaine_js(evenement) +
            ";(e[n]||(e[n]={}))[" + std::to_string(id) + "]={target:" +
            litteral_js(json_cible(cible)) + ",handlerId:" + std::to_string(rappel) + "};",
        false);
    std::lock_guard verrou(verrou_);
    // A handler found in partis_ belongs to a document that already reported leaving while this
    // listen was unanswered. Its host-side entry is skipped and only the id is returned. The
    // script above ran with sinon_haut false, so no other document ran it either.
    if (std::find(partis_.begin(), partis_.end(), rappel) == partis_.end())
        pages_[webview][evenement].push_back({id, std::move(cible), rappel});
    return id;
}

// Non-object notices, and notices whose etat is missing, not a string or unknown, change nothing.
void RegistreEvenements::avis_document(const std::string& webview, const Json& avis) {
    if (!avis.is_object()) return;
    // Accepts only JSON integers in 0..UINT32_MAX. The signed check comes first, so a negative
    // value is never read as a huge unsigned one.
    const auto u32 = [](const Json& n) -> std::optional<std::uint32_t> {
        if (!n.is_number_integer() || n.get<std::int64_t>() < 0 ||
            n.get<std::uint64_t>() > UINT32_MAX)
            return std::nullopt;
        return n.get<std::uint32_t>();
    };
    // A missing or non-array field gives an empty list, and entries that fail u32 are skipped
    // instead of failing the whole notice.
    const auto nombres = [&](const char* cle) {
        std::vector<std::uint32_t> liste;
        const auto c = avis.find(cle);
        if (c == avis.end() || !c->is_array()) return liste;
        for (const auto& n : *c)
            if (const auto v = u32(n)) liste.push_back(*v);
        return liste;
    };
    const auto etat = avis.value("etat", Json()).is_string() ? avis["etat"].get<std::string>() : "";
    std::lock_guard verrou(verrou_);
    if (etat == "quitte") {
        const auto ids = nombres("ids");
        const auto rappels = nombres("rappels");
        // Handlers are remembered even when the web view has no table yet. The deque keeps the
        // latest 256 and drops the oldest first.
        for (const auto rappel : rappels) {
            partis_.push_back(rappel);
            if (partis_.size() > 256) partis_.pop_front();
        }
        const auto page = pages_.find(webview);
        if (page == pages_.end()) return;
        // Listeners are removed by id and also by handler. Matching by handler covers unanswered
        // listens, whose ids the page has not learned yet.
        for (auto& [nom, liste] : page->second)
            std::erase_if(liste, [&](const Ecouteur& e) {
                return std::find(ids.begin(), ids.end(), e.id) != ids.end() ||
                       std::find(rappels.begin(), rappels.end(), e.rappel) != rappels.end();
            });
    } else if (etat == "revient") {
        const auto liste = avis.find("ecouteurs");
        if (liste == avis.end() || !liste->is_array()) return;
        for (const auto& e : *liste) {
            if (!e.is_object()) continue;
            const auto nom = DecodeurArgument<NomEvenement>::decoder(e.value("event", Json()));
            const auto cible = DecodeurArgument<CibleEvenement>::decoder(e.value("target", Json()));
            const auto id = u32(e.value("id", Json())), rappel = u32(e.value("handler", Json()));
            // Only ids this process gave out, each once.
            if (!nom || !cible || !id || !rappel || *id >= prochain_.load()) continue;
            // In the order the listens were made, as before the document left.
            auto& ecouteurs = pages_[webview][nom->nom];
            const auto n = *id;
            // A binary search by id finds the insert position, and an id already present is left
            // alone, so a repeated notice adds nothing. With ids 2 and 9 listed, a returning 5
            // goes between them.
            const auto place = std::lower_bound(
                ecouteurs.begin(), ecouteurs.end(), n,
                [](const Ecouteur& x, std::uint32_t valeur) { return x.id < valeur; });
            if (place == ecouteurs.end() || place->id != n)
                ecouteurs.insert(place, {n, *cible, *rappel});
        }
    }
}

// Drops every event list of the view at once; native listeners are untouched.
void RegistreEvenements::oublier_webview(const std::string& webview) {
    std::lock_guard verrou(verrou_);
    pages_.erase(webview);
}

// Unknown web views, event names or ids are ignored, so unlistening from something already gone
// still succeeds.
void RegistreEvenements::oublier(const std::string& webview, const std::string& evenement,
                                 std::uint32_t id) {
    std::lock_guard verrou(verrou_);
    const auto page = pages_.find(webview);
    if (page == pages_.end()) return;
    const auto liste = page->second.find(evenement);
    if (liste == page->second.end()) return;
    std::erase_if(liste->second, [id](const Ecouteur& e) { return e.id == id; });
}

std::uint32_t RegistreEvenements::ecouter_natif(const std::string& evenement,
                                                std::function<void(const Json&)> rappel) {
    // Shares the counter with page listeners, so a native id never equals a page listener's id.
    const auto id = prochain_.fetch_add(1);
    std::lock_guard verrou(verrou_);
    natifs_[evenement].emplace_back(id, std::move(rappel));
    return id;
}

tl::expected<void, std::string> RegistreEvenements::emettre(
    std::string_view evenement, const Json& charge, const std::optional<CibleEvenement>& cible) {
    // The name is checked here as well as in the decoder, because callers of this method may pass
    // any string.
    if (!nom_evenement_valide(evenement))
        return tl::unexpected("only alphanumeric, '-', '/', ':', '_' permitted for event names: " +
                              std::string(evenement));
    // The record is serialised and turned into a JS string literal once, and the same text goes to
    // every web view.
    const std::string enregistrement =
        chaine_js_de_json("{\"event\":" + texte_json(Json(std::string(evenement))) +
                          ",\"payload\":" + texte_json(charge) + "}");
    std::vector<std::pair<std::string, std::string>> livraisons;
    std::vector<std::function<void(const Json&)>> natifs;
    {
        std::lock_guard verrou(verrou_);
        // Under the lock, only strings and copies of the callbacks are gathered. Each web view
        // with matching listeners gets a comma-joined id list such as "3,7"; views with none get
        // no script.
        for (const auto& [webview, par_nom] : pages_) {
            const auto liste = par_nom.find(evenement);
            if (liste == par_nom.end() || liste->second.empty()) continue;
            std::string ids;
            for (const auto& e : liste->second) {
                if (cible && !e.cible.entend(*cible)) continue;
                if (!ids.empty()) ids += ',';
                ids += std::to_string(e.id);
            }
            if (!ids.empty()) livraisons.emplace_back(webview, ids);
        }
        if (const auto n = natifs_.find(evenement); n != natifs_.end())
            for (const auto& [id, rappel] : n->second) natifs.push_back(rappel);
    }
    // Scripts and native callbacks run after the lock is released, so a callback that listens or
    // emits again does not block on the non-recursive verrou_.
    for (auto& [webview, ids] : livraisons)
        evaluateur_.livrer(webview, enregistrement, std::move(ids));
    for (const auto& rappel : natifs) rappel(charge);
    return {};
}

std::optional<std::string> ServiceEvenements::script_initialisation() const {
    // The page-side half of the event bridge, taken from the bundled scripts.
    return std::string(scripts::texte("pont_evenements.js"));
}

bool ServiceEvenements::traiter(const Invocation& inv) {
    const auto& c = inv.commande;
    // Commands of other names return false so another service can claim them. For its own commands
    // the method returns true at once and answers later from the executor.
    if (c != "listen" && c != "unlisten" && c != "emit" && c != "emit_to") return false;
    // The lambda holds a copy of the invocation, and that copy's shared repondeur stays valid
    // after traiter returns.
    executeur_.poster([this, inv] {
        if (inv.commande == "listen") {
            auto evenement = argument<NomEvenement>(inv, "event");
            // Each argument failure answers with that argument's decoder message and stops the
            // command.
            if (!evenement) return inv.erreur(evenement.error());
            auto cible = argument<CibleEvenement>(inv, "target");
            if (!cible) return inv.erreur(cible.error());
            auto rappel = argument<std::uint32_t>(inv, "handler");
            if (!rappel) return inv.erreur(rappel.error());
            inv.repondre(ReponseCommande::ok(
                registre_.ecouter(inv.webview, evenement->nom, *cible, *rappel)));
        } else if (inv.commande == "unlisten") {
            auto evenement = argument<NomEvenement>(inv, "event");
            if (!evenement) return inv.erreur(evenement.error());
            auto id = argument<std::uint32_t>(inv, "eventId");
            if (!id) return inv.erreur(id.error());
            registre_.oublier(inv.webview, evenement->nom, *id);
            inv.repondre(ReponseCommande::ok());
        } else {
            // emit and emit_to share this path. Only emit_to reads a target, and it is decoded
            // before the event name, so a bad target is reported first.
            std::optional<CibleEvenement> cible;
            if (inv.commande == "emit_to") {
                auto visee = argument<CibleEvenement>(inv, "target");
                if (!visee) return inv.erreur(visee.error());
                cible = *visee;
            }
            auto evenement = argument<NomEvenement>(inv, "event");
            if (!evenement) return inv.erreur(evenement.error());
            // A missing payload is emitted as JSON null.
            auto charge = argument_optionnel<Json>(inv, "payload");
            if (!charge) return inv.erreur(charge.error());
            auto emis = registre_.emettre(evenement->nom, charge->value_or(Json()), cible);
            if (!emis) return inv.erreur(emis.error());
            inv.repondre(ReponseCommande::ok());
        }
    });
    return true;
}

}  // namespace velmar::pont
