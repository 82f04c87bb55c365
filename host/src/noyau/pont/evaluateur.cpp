#include "noyau/pont/evaluateur.hpp"

#include "noyau/pont/litteral_js.hpp"

namespace velmar::pont {
namespace {

// The web view runs scripts in whatever document is on top now, which may be a page of another
// origin that a link or a redirect brought in; the bridge's scripts run there too, so nothing on
// its window can be trusted. Its location can: no page script can replace it. Nothing of the page
// is touched before this test.
std::string garde(const std::vector<std::string>& origines) {
    std::string script = "var o=location.origin;if(";
    if (origines.empty()) script += "true";
    for (std::size_t i = 0; i < origines.size(); ++i) {
        if (i) script += "&&";
        script += "o!==" + chaine_js(origines[i]);
    }
    return script + ")return;";
}

// Frames of another origin throw on any look at their window; they are passed over, but their own
// frames are still visited.
constexpr std::string_view PONT_DU_CADRE = "var p;try{p=f.__HOTE_BUREAU__}catch(e){}";
constexpr std::string_view CADRES_SUIVANTS =
    "var n=0;try{n=f.frames.length}catch(e){}for(var i=0;i<n;i++){var r=t(f.frames[i]);if(r)"
    "return r}return null";

}  // namespace

std::string script_pour_rappel(const std::vector<std::string>& origines, std::uint32_t rappel,
                               std::string_view corps, bool sinon_haut) {
    std::string script = "(function(){";
    script += garde(origines);
    script += "var w=(function t(f){";
    script += PONT_DU_CADRE;
    script += "if(p&&p.callbacks&&p.callbacks.has(" + std::to_string(rappel) + "))return f;";
    script += CADRES_SUIVANTS;
    script += "})(window)";
    script += sinon_haut ? "||window;" : ";if(!w)return;";
    script += "(function(window){";
    script += corps;
    script += "\n})(w)})()";
    return script;
}

std::string script_livraisons(const std::vector<std::string>& origines,
                              const std::vector<Livraison>& livraisons) {
    // The records travel as string literals, inert until the top document has passed the check;
    // the bridge of that document then hands them to each of its documents. The script stays this
    // small because the web view may run one per delivery.
    std::string script = "(function(E){";
    script += garde(origines);
    script += "var d=window.__HOTE_BUREAU_DIFFUSER__;d&&d(E)})([";
    std::size_t taille = script.size() + 4;
    for (const auto& l : livraisons) taille += l.evenement.size() + l.ids.size() + 4;
    script.reserve(taille);
    for (std::size_t i = 0; i < livraisons.size(); ++i) {
        if (i) script += ',';
        script += livraisons[i].evenement;
        script += ",[";
        script += livraisons[i].ids;
        script += ']';
    }
    script += "])";
    return script;
}

std::string script_en_haut(const std::vector<std::string>& origines, std::string_view corps) {
    std::string script = "(function(){";
    script += garde(origines);
    script += corps;
    script += "\n})()";
    return script;
}

void Evaluateur::evaluer_pour_rappel(const std::string& webview, std::uint32_t rappel,
                                     std::string_view corps, bool sinon_haut) {
    evaluer(webview, script_pour_rappel(origines_locales(), rappel, corps, sinon_haut));
}

void Evaluateur::livrer(const std::string& webview, std::string evenement, std::string ids) {
    evaluer(webview,
            script_livraisons(origines_locales(), {{std::move(evenement), std::move(ids)}}));
}

void Evaluateur::evaluer_en_haut(const std::string& webview, std::string_view corps) {
    evaluer(webview, script_en_haut(origines_locales(), corps));
}

}  // namespace velmar::pont
