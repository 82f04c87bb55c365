// Values the host writes into the page's scripts, read back by a real JavaScript engine
// (JavaScriptCore): every literal must give the page exactly the JSON value sent, each object
// member an own property of the result. The channel argument decoder is held to its rule on the
// same input.
//
// Input: one byte of flags, then a JSON text (or any bytes, taken as a string and as raw bytes).
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "moteur_js.hpp"
#include "noyau/pont/canal.hpp"
#include "noyau/pont/canaux.hpp"
#include "noyau/pont/litteral_js.hpp"
#include "propriete.hpp"

namespace {

using namespace velmar::pont;

using velmar::fuzz::verifier;

// One scope for the whole run; the page's bridge reduced to what the scripts call.
class Moteur : public velmar::fuzz::ContexteJs {
  public:
    Moteur() {
        executer(
            "var window = globalThis; var recu = [];"
            "var location = {origin: 'velmar://localhost'}; window.frames = [];"
            "window.__HOTE_BUREAU__ = {callbacks: new Map([[7, null]]),"
            "  runCallback: function (id, v) { recu.push([id, v]); }};");
    }

    // The script's value through JSON.stringify, or "!" and the exception's text.
    std::string en_json(const std::string& script) {
        return executer("JSON.stringify(" + script + ")");
    }
};

struct EvaluateurMoteur final : Evaluateur {
    Moteur& moteur;
    explicit EvaluateurMoteur(Moteur& m) : moteur(m) {}
    void evaluer(const std::string&, std::string script) override {
        const auto r = moteur.executer(script);
        verifier(r.empty() || r[0] != '!', "a channel script runs without an exception");
    }
    std::vector<std::string> webviews() const override { return {"main"}; }
    const std::vector<std::string>& origines_locales() const override {
        static const std::vector<std::string> origines = {"velmar://localhost"};
        return origines;
    }
};

// The rule of a channel argument: "__CHANNEL__:" then a decimal id of 32 bits, nothing after.
std::optional<std::uint32_t> id_attendu(const Json& v) {
    if (!v.is_string()) return std::nullopt;
    const auto& t = v.get_ref<const std::string&>();
    const auto p = t.find(PREFIXE_CANAL);
    if (p == std::string::npos) return std::nullopt;
    const std::string chiffres = t.substr(p + std::string_view(PREFIXE_CANAL).size());
    if (chiffres.empty() || chiffres.size() > 40) return std::nullopt;
    unsigned __int128 n = 0;
    for (char c : chiffres) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    if (n > UINT32_MAX) return std::nullopt;
    return static_cast<std::uint32_t>(n);
}

}  // namespace

// The engine keeps a few allocations of its own until the process ends.
// The engine is not instrumented: its own allocations and its helper threads' locking are
// beyond what the sanitizers can follow.
extern "C" const char* __lsan_default_suppressions() { return "leak:libjavascriptcoregtk-4.1.so"; }
extern "C" const char* __tsan_default_suppressions() {
    return "race:libjavascriptcoregtk-4.1.so\nsignal:libjavascriptcoregtk-4.1.so";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
    // Never torn down: the engine outlives the run.
    static Moteur& moteur = *new Moteur;
    if (taille == 0) return 0;
    const std::uint8_t drapeaux = donnees[0];
    const std::string_view texte(reinterpret_cast<const char*>(donnees) + 1, taille - 1);

    // Any bytes as a string: the literal reads back as the same text, invalid UTF-8 replaced as
    // the JSON writer replaces it.
    const std::string s(texte);
    verifier(moteur.en_json(chaine_js(s)) == moteur.attendu(texte_json(Json(s))),
             "a string literal reads back as the text");
    // The same bytes as raw bytes.
    const Octets octets(texte.begin(), texte.end());
    std::string liste = "[";
    for (std::size_t i = 0; i < octets.size(); ++i)
        liste += (i ? "," : "") + std::to_string(octets[i]);
    verifier(moteur.en_json("Array.from(new Uint8Array(" + litteral_js_octets(octets) + "))") ==
                 liste + "]",
             "a byte literal reads back as the bytes");

    Json valeur = Json::parse(texte, nullptr, false);
    if (valeur.is_discarded()) valeur = Json(s);

    // The channel argument.
    const auto id = DecodeurArgument<IdCanal>::decoder(valeur);
    const auto regle = id_attendu(valeur);
    verifier(id.has_value() == regle.has_value(), "channel ids follow the prefix rule");
    if (id) verifier(id->id == *regle, "a channel id reads as its decimal value");
    if (!id)
        verifier(id.error().starts_with("invalid channel value `") &&
                     id.error().ends_with("`, expected a string in the `__CHANNEL__:ID` format"),
                 "a refused channel value says why");
    std::uint32_t n = 0;
    for (std::size_t i = 0; i < texte.size(); ++i) n = n * 31 + static_cast<std::uint8_t>(texte[i]);
    const auto aller_retour =
        DecodeurArgument<IdCanal>::decoder(Json("__CHANNEL__:" + std::to_string(n)));
    verifier(aller_retour && aller_retour->id == n, "a written channel id reads back");

    // Past a few kilobytes, objects and arrays take the other way into the script.
    if (drapeaux & 1) {
        // The input's own text, repeated, brings its characters into the long string literal.
        std::string bourrage;
        while (bourrage.size() < 11 * 1024) bourrage += s.empty() ? std::string("\xe2\x80\xa8") : s;
        Json grand = Json::array({valeur, bourrage});
        if (drapeaux & 2) grand = Json{{"v", grand}, {"__proto__", valeur}};
        valeur = std::move(grand);
    }

    const auto ecrit = texte_json(valeur);
    const auto attendu = moteur.attendu(ecrit);
    verifier(attendu[0] != '!', "the written JSON reads back");
    verifier(moteur.en_json(litteral_js(valeur)) == attendu,
             "a value literal gives the page exactly the JSON value, own members only");

    // A channel message small enough to go inline reaches the page's callback unchanged.
    if (ecrit.size() < LIMITE_JSON_EN_LIGNE) {
        static MagasinDonnees magasin;
        EvaluateurMoteur evaluateur(moteur);
        moteur.executer("recu = []");
        {
            CanalPage canal(7, "main", evaluateur, magasin);
            canal.envoyer(valeur);
        }
        verifier(
            moteur.executer("JSON.stringify(recu)") ==
                moteur.attendu(ecrit, "[[7, {message: v, index: 0}], [7, {end: true, index: 1}]]"),
            "an inline channel message reaches the page unchanged, then the end");
    }

    return 0;
}
