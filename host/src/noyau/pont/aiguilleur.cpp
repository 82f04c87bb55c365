/*
 * Dispatches page commands that arrive over two transports: requests of the command scheme, and
 * text messages posted by a document. Both paths build a Message, choose a local or remote origin,
 * and pass it with a shared Repondeur to executer. executer checks access, then serves the
 * data-channel command itself or hands an Invocation to a registered service or to the application
 * handler. Request answers become ReponseIpc values through reponse_http. Fallback answers become
 * scripts evaluated in the calling web view, and large payloads are parked in the data store and
 * fetched back by a follow-up request.
 */
#include "noyau/pont/aiguilleur.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <exception>

#include <sodium.h>

#include "noyau/pont/json_borne.hpp"
#include "noyau/pont/litteral_js.hpp"

namespace velmar::pont {
namespace {

// Added to every request-transport answer, refusals included: any origin may read the answer, and
// ENTETE_REPONSE is exposed so the page's script can see whether the command succeeded.
void entetes_communs(ReponseIpc& r) {
    r.entetes.emplace_back("Access-Control-Allow-Origin", "*");
    r.entetes.emplace_back("Access-Control-Expose-Headers", ENTETE_REPONSE);
}

// Accepts only a whole unsigned decimal within uint32. Absent, empty, signed, trailing-text or
// overflowing values give nullopt, e.g. "42" gives 42, while "42x", "-1" and "4294967296" give
// nullopt.
std::optional<std::uint32_t> lire_u32(const std::optional<std::string>& texte) {
    if (!texte || texte->empty()) return std::nullopt;
    std::uint32_t valeur = 0;
    const auto [fin, erreur] =
        std::from_chars(texte->data(), texte->data() + texte->size(), valeur);
    if (erreur != std::errc() || fin != texte->data() + texte->size()) return std::nullopt;
    return valeur;
}

// Keeps the part before any parameter, trims spaces and lowercases ASCII letters, so "
// Application/JSON; charset=utf-8" becomes "application/json" and the check in traiter_requete
// ignores case and parameters.
std::string type_media(std::string_view type) {
    type = type.substr(0, type.find(';'));
    while (!type.empty() && type.back() == ' ') type.remove_suffix(1);
    while (!type.empty() && type.front() == ' ') type.remove_prefix(1);
    std::string minuscule;
    for (char c : type) minuscule += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return minuscule;
}

Octets octets_de(std::string_view texte) { return Octets(texte.begin(), texte.end()); }

// The script that calls the page's callback `id` with an already-encoded JavaScript literal, e.g.
// id 7 and literal 1 give "window.__HOTE_BUREAU__.runCallback(7,1)".
std::string script_rappel(std::uint32_t id, const std::string& litteral) {
    return "window.__HOTE_BUREAU__.runCallback(" + std::to_string(id) + "," + litteral + ")";
}

}  // namespace

// Decodes %XX escapes in either hex case and copies every other byte as it is. A '%' without two
// hex digits after it is kept, so "a%20b" gives "a b" and "100%" stays "100%".
std::string decoder_pourcent(std::string_view texte) {
    std::string sortie;
    sortie.reserve(texte.size());
    const auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < texte.size(); ++i) {
        if (texte[i] == '%' && i + 2 < texte.size() && hex(texte[i + 1]) >= 0 &&
            hex(texte[i + 2]) >= 0) {
            sortie += static_cast<char>(hex(texte[i + 1]) * 16 + hex(texte[i + 2]));
            i += 2;
        } else {
            sortie += texte[i];
        }
    }
    return sortie;
}

// The status stays at its default of 200 for successes and command failures alike; only the
// ENTETE_REPONSE header tells them apart. Byte bodies go out raw, and JSON is serialised compactly
// with invalid UTF-8 replaced instead of throwing.
ReponseIpc reponse_http(ReponseCommande reponse) {
    ReponseIpc r;
    entetes_communs(r);
    r.entetes.emplace_back(ENTETE_REPONSE, reponse.succes ? "ok" : "error");
    if (auto* octets = std::get_if<Octets>(&reponse.corps)) {
        r.entetes.emplace_back("Content-Type", "application/octet-stream");
        r.corps = std::move(*octets);
    } else {
        r.entetes.emplace_back("Content-Type", "application/json");
        r.corps = octets_de(
            std::get<Json>(reponse.corps).dump(-1, ' ', false, Json::error_handler_t::replace));
    }
    return r;
}

// Transport-level refusals carry their own status and no ENTETE_REPONSE header, unlike command
// failures, which go through reponse_http.
ReponseIpc reponse_texte(int statut, std::string texte) {
    ReponseIpc r;
    r.statut = statut;
    entetes_communs(r);
    r.entetes.emplace_back("Content-Type", "text/plain");
    r.corps = octets_de(texte);
    return r;
}

// Lengths are compared first, so a key of another length is refused at once; equal lengths are
// compared with sodium_memcmp, whose running time does not depend on where the bytes differ.
bool Aiguilleur::cle_valide(std::string_view cle) const {
    return cle.size() == p_.cle.size() && sodium_memcmp(cle.data(), p_.cle.data(), cle.size()) == 0;
}

// Checks run in a fixed order: method, then both callback ids, then Origin, then (for local pages
// only) the key, and last the body. Each refusal answers through `repondre` and returns EnCours;
// only a wrong key returns Abandonnee with no answer at all.
Issue Aiguilleur::traiter_requete(const RequeteIpc& requete,
                                  std::function<void(ReponseIpc)> repondre) {
    // A CORS preflight is answered 200 with an empty body and every request header allowed, so the
    // page may send the custom invoke headers.
    if (requete.methode == "OPTIONS") {
        auto r = reponse_texte(200, "");
        r.entetes.emplace_back("Access-Control-Allow-Headers", "*");
        repondre(std::move(r));
        return Issue::EnCours;
    }
    if (requete.methode != "POST") {
        repondre(reponse_texte(405, "only POST and OPTIONS are allowed"));
        return Issue::EnCours;
    }

    // The command name is the path without its leading slash, percent-decoded, e.g. "/a%20b" gives
    // "a b".
    Message message;
    std::string_view chemin = requete.chemin;
    if (chemin.starts_with('/')) chemin.remove_prefix(1);
    message.cmd = decoder_pourcent(chemin);
    message.webview = requete.webview;
    message.fenetre = requete.fenetre;
    // The header accessor is kept on the message so repondre_donnees can later read the channel id
    // header of a data fetch.
    message.entete = requete.entete;

    // Both ids are required from every origin: a missing or malformed one ends the request with
    // 500 before the origin is even looked at.
    const auto rappel = lire_u32(requete.entete(ENTETE_RAPPEL));
    if (!rappel)
        return repondre(reponse_texte(
                   500, std::string("missing or invalid ") + ENTETE_RAPPEL + " header")),
               Issue::EnCours;
    const auto erreur = lire_u32(requete.entete(ENTETE_ERREUR));
    if (!erreur)
        return repondre(reponse_texte(
                   500, std::string("missing or invalid ") + ENTETE_ERREUR + " header")),
               Issue::EnCours;
    message.rappel = *rappel;
    message.erreur = *erreur;

    const auto texte_origine = requete.entete("Origin");
    if (!texte_origine)
        return repondre(reponse_texte(500, "missing Origin header")), Issue::EnCours;
    // An Origin that does not parse as a URL is refused with 500 instead of being treated as
    // remote.
    const auto origine_url = url::Url::analyser(*texte_origine);
    if (!origine_url)
        return repondre(
                   reponse_texte(500, "Origin header is not a valid URL: " + origine_url.error())),
               Issue::EnCours;

    // Shared so the command may answer after this call returns; every answer, success or error, is
    // turned into a response by reponse_http.
    auto repondeur = std::make_shared<Repondeur>(
        [repondre](ReponseCommande reponse) { repondre(reponse_http(std::move(reponse))); });

    // A page of another origin may call nothing: it is refused on its origin alone, before its
    // key or its body is looked at.
    if (!p_.est_locale(*origine_url)) {
        // Arguments stay null and no key is needed here: the access check in executer, run with a
        // remote origin, decides whether anything runs.
        executer(std::move(message), autorisations::Origine::distante(*texte_origine), repondeur);
        return Issue::EnCours;
    }

    // A missing key header is answered with 500, whereas a key that is present but wrong is
    // dropped without any answer.
    const auto cle = requete.entete(ENTETE_CLE);
    if (!cle)
        return repondre(reponse_texte(500, std::string("missing ") + ENTETE_CLE + " header")),
               Issue::EnCours;
    if (!cle_valide(*cle)) {
        // Neither key is written: the expected one is a secret, the received one may be a near
        // miss.
        std::fprintf(stderr, "a command with a wrong invoke key was dropped\n");
        return Issue::Abandonnee;
    }

    // The body is read last: the web view crashes reading some bodies (Blobs), which only a page
    // holding the key could send, and the bridge never does.
    const auto type = requete.entete("Content-Type");
    if (!type) return repondre(reponse_texte(500, "unknown content type")), Issue::EnCours;
    const auto media = type_media(*type);
    if (media != "application/json" && media != "application/octet-stream")
        return repondre(reponse_texte(500, "content type " + *type + " is not implemented")),
               Issue::EnCours;
    // An absent body counts as empty bytes for octet-stream and as JSON null for JSON.
    auto corps = requete.corps();
    if (media == "application/octet-stream") {
        message.octets = corps ? std::move(*corps) : Octets{};
    } else {
        const std::string_view texte =
            corps ? std::string_view(reinterpret_cast<const char*>(corps->data()), corps->size())
                  : std::string_view("null");
        // A parse failure answers 500 with the parser's message, and the command never runs.
        auto valeur = analyser_json(texte);
        if (!valeur) return repondre(reponse_texte(500, valeur.error())), Issue::EnCours;
        message.arguments = std::move(*valeur);
    }
    // Reached only by a local page with a valid key and an accepted body.
    executer(std::move(message), autorisations::Origine::locale(), repondeur);
    return Issue::EnCours;
}

// Validates the shape of the message first, then its key, then either forwards a listeners notice
// or builds a Message answered by script evaluation. Malformed messages are reported to the top
// document's console, while wrong keys are only logged on stderr.
void Aiguilleur::traiter_repli(std::string_view texte, const std::string& url_vue,
                               const std::string& webview, const std::string& fenetre) {
    // champ_u32 dereferences lu, so it is only called once lu is known to hold a value. It accepts
    // a non-negative integer up to UINT32_MAX: 4294967295 passes, but 4294967296, -1 and 1.5 do
    // not.
    auto lu = analyser_message(texte);
    const auto champ_u32 = [&](const char* nom) -> std::optional<std::uint32_t> {
        const auto c = lu->valeur.find(nom);
        if (c == lu->valeur.end() || !c->is_number_unsigned() ||
            c->get<std::uint64_t>() > UINT32_MAX)
            return std::nullopt;
        return c->get<std::uint32_t>();
    };
    std::string probleme;
    if (!lu) {
        probleme = lu.error();
    } else if (!lu->valeur.is_object() || !lu->valeur.contains("cmd") ||
               !lu->valeur["cmd"].is_string()) {
        probleme = "invalid command message: missing field `cmd`";
    } else if (!champ_u32("callback") || !champ_u32("error")) {
        probleme = "invalid command message: missing or invalid field `callback` or `error`";
    }
    if (!probleme.empty()) {
        // The channel names no sender: the top document hears of it, if it is one of ours.
        p_.evaluateur->evaluer_en_haut(webview, "console.error(" + chaine_js(probleme) + ")");
        return;
    }
    auto& valeur = lu->valeur;
    // Only documents of the page's own origins are given the key, so a message that holds it
    // comes from one of them.
    const auto cle = valeur.find("cle");
    // A missing or non-string key is treated like a wrong one, and nothing of the command is acted
    // on before this check.
    if (cle == valeur.end() || !cle->is_string() ||
        !cle_valide(cle->get_ref<const std::string&>())) {
        std::fprintf(stderr, "a command with a wrong invoke key was dropped\n");
        return;
    }

    // The listeners notice needs a valid key but goes through no access check and gets no answer;
    // its payload defaults to null.
    if (valeur["cmd"] == COMMANDE_ECOUTEURS_DOCUMENT) {
        if (p_.avis_document) p_.avis_document(webview, valeur.value("payload", Json()));
        return;
    }

    Message message;
    message.cmd = valeur["cmd"].get<std::string>();
    message.rappel = *champ_u32("callback");
    message.erreur = *champ_u32("error");
    // Non-const operator[] inserts null when "payload" is absent, so a message without payload
    // carries null arguments.
    message.arguments = std::move(valeur["payload"]);
    message.webview = webview;
    message.fenetre = fenetre;
    Json options = valeur.value("options", Json());
    // When customProtocolIpcBlocked is true, large answers are inlined instead of parked, since
    // fetching them back would need the request transport.
    const bool requete_bloquee =
        options.is_object() && options.value("customProtocolIpcBlocked", false) == true;
    Json entetes = options.is_object() ? options.value("headers", Json::object()) : Json::object();
    // Headers from the options play the part of request headers: names match case-insensitively
    // and only string values count, so {"X-A":"1"} answers entete("x-a") with "1". The object is
    // captured by value so the accessor outlives valeur.
    message.entete = [entetes](std::string_view nom) -> std::optional<std::string> {
        if (!entetes.is_object()) return std::nullopt;
        for (const auto& [cle_entete, v] : entetes.items())
            if (v.is_string() && cle_entete.size() == nom.size() &&
                std::equal(cle_entete.begin(), cle_entete.end(), nom.begin(),
                           [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
                return v.get<std::string>();
        return std::nullopt;
    };

    // The Repondeur may run after this call returns, so it copies the evaluator and store
    // pointers, both ids and the web view name rather than reading members of `this`.
    auto* evaluateur = p_.evaluateur;
    auto* magasin = p_.magasin;
    const auto rappel = message.rappel, erreur = message.erreur;
    // The answer goes to the document that made the call, and to no document of another origin.
    auto repondeur = std::make_shared<Repondeur>([=](ReponseCommande reponse) {
        const auto id = reponse.succes ? rappel : erreur;
        const auto livrer = [&](const std::string& corps) {
            evaluateur->evaluer_pour_rappel(webview, id, corps);
        };
        // Bytes of LIMITE_OCTETS_EN_LIGNE or more, and JSON objects or arrays whose text reaches
        // LIMITE_JSON_EN_LIGNE, are deposited in the store. The page then gets a script that
        // fetches them and passes the result to the callback. Smaller answers, scalars, and every
        // answer when the request transport is blocked, are inlined as a literal.
        if (const auto* octets = std::get_if<Octets>(&reponse.corps)) {
            if (octets->size() >= LIMITE_OCTETS_EN_LIGNE && !requete_bloquee)
                return livrer(corps_recuperation(magasin->deposer(*octets), id, "r"));
            return livrer(script_rappel(id, litteral_js_octets(*octets)));
        }
        const auto& json = std::get<Json>(reponse.corps);
        std::string texte = texte_json(json);
        if ((json.is_object() || json.is_array()) && texte.size() >= LIMITE_JSON_EN_LIGNE &&
            !requete_bloquee)
            return livrer(corps_recuperation(magasin->deposer(json), id, "r"));
        livrer(script_rappel(id, litteral_js_texte(json, std::move(texte))));
    });
    // Refused like a request body nested as deep: nothing runs.
    if (lu->trop_profond) return repondeur->erreur(message_trop_profond());

    // A view URL that does not parse is treated as a remote origin named by its raw text.
    const auto url = url::Url::analyser(url_vue);
    const auto origine = url && p_.est_locale(*url) ? autorisations::Origine::locale()
                                                    : autorisations::Origine::distante(url_vue);
    executer(std::move(message), origine, std::move(repondeur));
}

// Serves the follow-up fetch of a parked answer. retirer removes the entry, so each parked answer
// can be fetched once and a second fetch gets "data not found". A present but unparsable id gets
// the same message, and only an absent header is reported as missing.
void Aiguilleur::repondre_donnees(const Message& message, Repondeur& repondeur) {
    const auto id = lire_u32(message.entete(ENTETE_ID_CANAL));
    if (!id)
        return repondeur.erreur(message.entete(ENTETE_ID_CANAL) ? "data not found"
                                                                : "missing channel id header");
    auto donnees = p_.magasin->retirer(*id);
    if (!donnees) return repondeur.erreur("data not found");
    if (auto* octets = std::get_if<Octets>(&*donnees))
        return repondeur.repondre(ReponseCommande::octets(std::move(*octets)));
    repondeur.repondre(ReponseCommande::ok(std::move(std::get<Json>(*donnees))));
}

// The access check runs first, and its grants travel with the Invocation; the data-channel command
// is also subject to it. Names split as plugin commands go to the service registered under the
// plugin name, and all others go to the application handler. A false return from either means an
// unknown command.
void Aiguilleur::executer(Message message, const autorisations::Origine& origine,
                          std::shared_ptr<Repondeur> repondeur) {
    auto acces =
        p_.autorisations->controler(message.cmd, message.fenetre, message.webview, origine);
    if (!acces) return repondeur->erreur(acces.error());
    if (message.cmd == COMMANDE_DONNEES_CANAL) return repondre_donnees(message, *repondeur);

    Invocation inv;
    inv.nom_complet = message.cmd;
    inv.arguments = std::move(message.arguments);
    inv.octets = std::move(message.octets);
    inv.fenetre = message.fenetre;
    inv.webview = message.webview;
    inv.acces =
        std::make_shared<const std::vector<autorisations::AccesCommande>>(std::move(*acces));
    inv.repondeur = repondeur;

    const auto nom = autorisations::decouper_nom(message.cmd);
    // Only exceptions derived from std::exception are caught here, and the error answer carries
    // their what() text.
    try {
        if (nom.est_plugin) {
            inv.commande = std::string(nom.commande);
            const auto service = services_.find(nom.plugin);
            if (service == services_.end())
                return repondeur->erreur("plugin " + std::string(nom.plugin) + " not found");
            if (!service->second->traiter(inv))
                repondeur->erreur("Command " + inv.commande + " not found");
        } else {
            inv.commande = message.cmd;
            if (!gestionnaire_ || !gestionnaire_(inv))
                repondeur->erreur("Command " + message.cmd + " not found");
        }
    } catch (const std::exception& e) {
        // A failing command never ends the host.
        repondeur->erreur(e.what());
    }
}

}  // namespace velmar::pont
