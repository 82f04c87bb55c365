/*
 * Connects WebKitGTK web views to the command router. Each view gets a fixed list of
 * document-start scripts that carry a random key and the local origins. Commands arrive either as
 * requests on the command scheme or as string messages on the fallback channel, and both go to the
 * Aiguilleur. Answers may come from any thread and are settled on the UI thread, while scripts and
 * event deliveries going to the pages are queued by EvaluateurGtk and evaluated in batches on the
 * UI thread. The call order is enregistrer_service and definir_gestionnaire, then preparer, then
 * creer_vue for each view, with fermer at the end.
 */
#include "plateforme/gtk/pont_gtk.hpp"

#include <array>
#include <mutex>
#include <optional>
#include <set>

#include "noyau/pont/aiguilleur.hpp"
#include "noyau/pont/evenements.hpp"
#include "noyau/pont/litteral_js.hpp"
#include "noyau/pont/origines.hpp"
#include "noyau/pont/z85.hpp"
#include "noyau/scripts/scripts.hpp"
#include "plateforme/gtk/gobjet.hpp"
#include "plateforme/gtk/hote_gtk.hpp"
#include "plateforme/gtk/schema_ressources.hpp"
#include "plateforme/gtk/services_pont.hpp"
#include "plateforme/posix/aleatoire.hpp"

namespace velmar::plateforme::gtk {
namespace {

// The page posts to the message handler of this name, and it must match the detail in the
// "script-message-received::hoteBureau" signal connected in creer_vue.
constexpr const char* CANAL_MESSAGES = "hoteBureau";

// Replaces every occurrence of `marque`, resuming the search after the inserted value so a value
// that contains the mark is not rescanned; for example "a__X__b__X__" with "1" gives "a1b1".
std::string remplacer(std::string texte, std::string_view marque, const std::string& valeur) {
    for (auto position = texte.find(marque); position != std::string::npos;
         position = texte.find(marque, position + valeur.size()))
        texte.replace(position, marque.size(), valeur);
    return texte;
}

// Runs scripts in the web views, in the order they were handed over, on the UI thread. Scripts
// queued while the UI thread is busy go out together in one evaluation, each in its own guard so
// one failing script does not stop the next; a run of event deliveries goes out as one script,
// with one check of the top document and one walk of its frames.
class EvaluateurGtk final : public pont::Evaluateur {
  public:
    EvaluateurGtk(HoteGtk& hote, std::vector<std::string> origines)
        : hote_(hote), origines_(std::move(origines)) {}

    const std::vector<std::string>& origines_locales() const override { return origines_; }

    // A plain script keeps its place in the queue relative to deliveries for the same view.
    void evaluer(const std::string& webview, std::string script) override {
        mettre_en_file({webview, std::move(script), {}});
    }
    // Consecutive deliveries to one view are merged into a single script by vider.
    void livrer(const std::string& webview, std::string evenement, std::string ids) override {
        mettre_en_file({webview, {}, pont::Livraison{std::move(evenement), std::move(ids)}});
    }

    // The copy is taken under the lock because ajouter and retirer change the set; it comes out
    // sorted by label, as std::set keeps it.
    std::vector<std::string> webviews() const override {
        std::lock_guard verrou(verrou_);
        return {labels_.begin(), labels_.end()};
    }
    void ajouter(const std::string& label) {
        std::lock_guard verrou(verrou_);
        labels_.insert(label);
    }
    void retirer(const std::string& label) {
        std::lock_guard verrou(verrou_);
        labels_.erase(label);
    }

  private:
    struct Script {
        std::string webview;
        std::string texte;
        std::optional<pont::Livraison> livraison;  // instead of `texte`
    };

    // Only the item that finds the queue empty posts a drain; later items join it and leave with
    // that drain, since vider takes the whole queue at once. So a drain is pending whenever file_
    // is not empty.
    void mettre_en_file(Script script) {
        bool planifier;
        {
            std::lock_guard verrou(verrou_);
            planifier = file_.empty();
            file_.push_back(std::move(script));
        }
        if (planifier) sur_fil_ui([this] { vider(); });
    }

    // The newline before the closing brace keeps a script that ends in a // comment from
    // swallowing the catch; a throwing piece is logged and the next piece still runs.
    static void proteger(std::string& lot, std::string_view texte) {
        lot += "try{";
        lot += texte;
        lot += "\n}catch(e){console.error(e)};";
    }

    // Takes the whole queue under the lock and works outside it, so scripts queued meanwhile start
    // a new queue and post their own drain.
    void vider() {
        std::vector<Script> file;
        {
            std::lock_guard verrou(verrou_);
            file.swap(file_);
        }
        // Example: A:s1, A:d1, A:d2, B:s2, A:s3 gives three evaluations: A with s1 plus one script
        // for d1 and d2, each guarded; B with s2 bare; then A with s3 bare. The order across views
        // is kept.
        for (std::size_t i = 0; i < file.size();) {
            // One evaluation per run of scripts for the same web view, in order.
            const auto& webview = file[i].webview;
            std::vector<std::string> morceaux;
            std::size_t j = i;
            while (j < file.size() && file[j].webview == webview) {
                if (!file[j].livraison) {
                    morceaux.push_back(std::move(file[j++].texte));
                    continue;
                }
                // Takes the whole run of consecutive deliveries to this view so that they become
                // one piece.
                std::vector<pont::Livraison> livraisons;
                for (; j < file.size() && file[j].webview == webview && file[j].livraison; ++j)
                    livraisons.push_back(std::move(*file[j].livraison));
                morceaux.push_back(pont::script_livraisons(origines_, livraisons));
            }
            std::string lot;
            // A single piece goes out bare, since guards only isolate pieces from one another.
            if (morceaux.size() == 1) {
                lot = std::move(morceaux[0]);
            } else {
                for (const auto& m : morceaux) proteger(lot, m);
            }
            // The label is looked up among the host's windows at evaluation time, and the batch is
            // dropped if the window is gone. No callback is given, so results and script errors
            // are not reported back.
            const auto trouvee = hote_.fenetres().find(webview);
            if (trouvee != hote_.fenetres().end())
                webkit_web_view_evaluate_javascript(trouvee->second.vue, lot.data(),
                                                    static_cast<gssize>(lot.size()), nullptr,
                                                    nullptr, nullptr, nullptr, nullptr);
            // j now points past the run, whatever mix of scripts and deliveries it held.
            i = j;
        }
    }

    HoteGtk& hote_;
    const std::vector<std::string> origines_;
    // Guards both the queue and the label set; it is mutable so the const webviews() can lock it.
    mutable std::mutex verrou_;
    std::vector<Script> file_;
    std::set<std::string> labels_;
};

// Built once on first use and shared by the evaluator, the transport script and the router's
// locality test.
const std::vector<std::string>& origines_locales() {
    static const auto origines =
        pont::origines_locales(SCHEMA_RESSOURCES, {SCHEMA_RESSOURCES, SCHEMA_COMMANDES});
    return origines;
}

}  // namespace

struct PontGtk::Interne {
    // Invoke key of 20 Z85 characters drawn in the constructor, written into the transport script
    // and given to the router.
    std::string cle;
    // Plugin services come first, in registration order, followed by the host's own services
    // appended by preparer; initialisation and injected scripts follow this order.
    std::vector<std::unique_ptr<pont::Service>> services;
    GestionnaireCommandes gestionnaire;
    HoteGtk* hote = nullptr;
    std::unique_ptr<EvaluateurGtk> evaluateur;
    std::unique_ptr<pont::RegistreEvenements> evenements;
    pont::MagasinDonnees magasin;
    std::unique_ptr<pont::Aiguilleur> aiguilleur;
    // Lets a command request name its caller, and a view missing here yields an empty label.
    std::map<WebKitWebView*, std::string> labels;  // UI thread

    // Fills the transport script's placeholders with JavaScript literals: the local origins as a
    // JSON array, the key, the two command names from pont, and the platform name "linux".
    std::string script_transport() const {
        std::string s(scripts::texte("pont_transport.js"));
        s = remplacer(std::move(s), "__ORIGINES_LOCALES__",
                      pont::litteral_js(pont::Json(origines_locales())));
        s = remplacer(std::move(s), "__CLE__", pont::chaine_js(cle));
        s = remplacer(std::move(s), "__COMMANDE_DONNEES__",
                      pont::chaine_js(pont::COMMANDE_DONNEES_CANAL));
        s = remplacer(std::move(s), "__COMMANDE_ECOUTEURS__",
                      pont::chaine_js(pont::COMMANDE_ECOUTEURS_DOCUMENT));
        return remplacer(std::move(s), "__OS__", pont::chaine_js("linux"));
    }

    // Each service script is wrapped in its own function so its top-level declarations stay local.
    // The window and view labels are both `label`, as requete_commande also sets them.
    std::vector<std::string> scripts_initialisation(const std::string& label) const {
        std::vector<std::string> liste;
        liste.emplace_back(scripts::texte("pont_repli.js"));
        liste.emplace_back(scripts::texte("pont_drapeau.js"));
        liste.push_back(script_transport());
        auto metadonnees = remplacer(std::string(scripts::texte("pont_metadonnees.js")),
                                     "__LABEL_FENETRE__", pont::chaine_js(label));
        liste.push_back(remplacer(std::move(metadonnees), "__LABEL_VUE__", pont::chaine_js(label)));
        liste.emplace_back(scripts::texte("pont_coeur.js"));
        for (const auto& service : services)
            if (auto script = service->script_initialisation())
                liste.push_back("(function () { " + *script + " })();");
        liste.emplace_back(scripts::texte("noms_telechargement.js"));
        return liste;
    }

    void requete_commande(WebKitURISchemeRequest* requete);

    // A command request still waiting for its answer. The web view keeps its network process,
    // and with it the end of the program, for as long as such a request is held.
    struct RequeteEnAttente {
        // A null pointer means the request is already settled, by finir or by fermer.
        std::unique_ptr<WebKitURISchemeRequest, LibererSurFilUi> requete;
    };
    std::set<std::shared_ptr<RequeteEnAttente>> en_attente;  // UI thread
};

// Z85 writes 5 characters for each 4 bytes, so the 16 bytes become 20 characters.
PontGtk::PontGtk() : interne_(std::make_unique<Interne>()) {
    std::array<std::uint8_t, 16> octets;
    aleatoire::remplir(octets);
    interne_->cle = pont::encoder_z85(octets);
}

PontGtk::~PontGtk() = default;

void PontGtk::enregistrer_service(std::unique_ptr<pont::Service> service) {
    interne_->services.push_back(std::move(service));
}

void PontGtk::definir_gestionnaire(GestionnaireCommandes gestionnaire) {
    interne_->gestionnaire = std::move(gestionnaire);
}

// The order matters: the evaluator must exist before the event registry that uses it, the router
// before services are registered with it, and every service is initialised before the scheme takes
// requests. The first failed initialisation is returned, and the scheme is then never registered.
tl::expected<void, std::string> PontGtk::preparer(HoteGtk& hote, WebKitWebContext* contexte) {
    auto& i = *interne_;
    i.hote = &hote;
    hote.brancher(*this);
    i.evaluateur = std::make_unique<EvaluateurGtk>(hote, origines_locales());
    i.evenements = std::make_unique<pont::RegistreEvenements>(*i.evaluateur);
    for (auto& service : services_hote(hote, *i.evenements))
        i.services.push_back(std::move(service));

    i.aiguilleur = std::make_unique<pont::Aiguilleur>(pont::Aiguilleur::Parametres{
        .cle = i.cle,
        .autorisations = hote.configuration().autorisations,
        .est_locale =
            [](const url::Url& u) { return pont::est_origine_locale(u, origines_locales()); },
        .magasin = &i.magasin,
        .evaluateur = i.evaluateur.get(),
        .avis_document = [evenements = i.evenements.get()](
                             const std::string& webview,
                             const pont::Json& avis) { evenements->avis_document(webview, avis); },
    });
    for (auto& service : i.services) i.aiguilleur->enregistrer(*service);
    // The handler is installed only if one was set before preparer; it reads the handler and the
    // host at call time, so the bridge must outlive the router's use.
    if (i.gestionnaire)
        i.aiguilleur->definir_gestionnaire([this](const pont::Invocation& inv) {
            return interne_->gestionnaire(inv, *interne_->hote);
        });

    for (auto& service : i.services) {
        const auto* reglages = hote.configuration().reglages_plugin(std::string(service->nom()));
        if (auto initialise = service->initialiser(hote, reglages); !initialise)
            return tl::unexpected(initialise.error());
    }

    // Interne is passed as user data with no destroy notify, so it must outlive the context's use
    // of the scheme.
    webkit_web_context_register_uri_scheme(
        contexte, SCHEMA_COMMANDES,
        [](WebKitURISchemeRequest* requete, gpointer moi) {
            static_cast<Interne*>(moi)->requete_commande(requete);
        },
        interne_.get(), nullptr);
    auto* securite = webkit_web_context_get_security_manager(contexte);
    // WebKit then treats command-scheme requests as secure and allows CORS on them.
    webkit_security_manager_register_uri_scheme_as_cors_enabled(securite, SCHEMA_COMMANDES);
    webkit_security_manager_register_uri_scheme_as_secure(securite, SCHEMA_COMMANDES);
    return {};
}

// Runs on the UI thread for each command request. It wraps the request as a RequeteIpc whose
// headers and body are read on demand, keeps a reference until the answer, and hands it to the
// router with a completion that may be called from any thread.
void PontGtk::Interne::requete_commande(WebKitURISchemeRequest* requete) {
    auto* vue = webkit_uri_scheme_request_get_web_view(requete);
    const auto label = labels.find(vue);
    pont::RequeteIpc r;
    r.methode = webkit_uri_scheme_request_get_http_method(requete);
    r.chemin = webkit_uri_scheme_request_get_path(requete);
    // An unknown view gives an empty label for both window and view.
    r.webview = r.fenetre = label == labels.end() ? std::string() : label->second;
    SoupMessageHeaders* entetes = webkit_uri_scheme_request_get_http_headers(requete);
    // Borrows the request's header map, so it is valid only while the request is alive.
    r.entete = [entetes](std::string_view nom) -> std::optional<std::string> {
        const char* valeur =
            entetes ? soup_message_headers_get_one(entetes, std::string(nom).c_str()) : nullptr;
        if (!valeur) return std::nullopt;
        return std::string(valeur);
    };
    // Reads the whole body in 64 KiB blocks, blocking the calling thread until end of stream. A
    // read error also ends the loop and keeps what was read so far.
    r.corps = [requete]() -> std::optional<pont::Octets> {
        GInputStream* flux = webkit_uri_scheme_request_get_http_body(requete);
        if (!flux) return std::nullopt;
        pont::Octets octets;
        std::array<std::uint8_t, 65536> tampon;
        for (;;) {
            const gssize lus =
                g_input_stream_read(flux, tampon.data(), tampon.size(), nullptr, nullptr);
            if (lus <= 0) break;
            octets.insert(octets.end(), tampon.begin(), tampon.begin() + lus);
        }
        g_object_unref(flux);
        return octets;
    };

    auto attente = std::make_shared<RequeteEnAttente>();
    // The extra reference keeps the request alive after this handler returns, and it is released
    // on the UI thread.
    attente->requete.reset(referencer(requete).release());
    en_attente.insert(attente);
    // finir always runs on the UI thread: it runs directly when the caller already owns the
    // default main context, and is posted otherwise.
    auto terminer = [this, attente](pont::ReponseIpc reponse) {
        auto finir = [this, attente, reponse = std::move(reponse)]() mutable {
            // Settled when the window closed: the page is gone.
            if (!attente->requete) return;
            // Taking the request out marks it settled, and the guard drops the reference when
            // finir ends.
            const std::unique_ptr<WebKitURISchemeRequest, LibererSurFilUi> garde(
                attente->requete.release());
            en_attente.erase(attente);
            // The body moves to the heap and is owned by the GBytes, whose free function deletes
            // it when the last reference goes, so it outlives this scope while WebKit reads the
            // stream.
            auto* corps = new pont::Octets(std::move(reponse.corps));
            GBytes* octets = g_bytes_new_with_free_func(
                corps->data(), corps->size(),
                [](gpointer c) { delete static_cast<pont::Octets*>(c); }, corps);
            GInputStream* flux = g_memory_input_stream_new_from_bytes(octets);
            WebKitURISchemeResponse* r =
                webkit_uri_scheme_response_new(flux, static_cast<gint64>(g_bytes_get_size(octets)));
            webkit_uri_scheme_response_set_status(r, static_cast<guint>(reponse.statut), nullptr);
            SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
            for (const auto& [nom, valeur] : reponse.entetes) {
                soup_message_headers_append(h, nom.c_str(), valeur.c_str());
                // Content-Type goes into the header list and is also set as the response's own
                // type.
                if (nom == "Content-Type")
                    webkit_uri_scheme_response_set_content_type(r, valeur.c_str());
            }
            webkit_uri_scheme_response_set_http_headers(r, h);
            webkit_uri_scheme_request_finish_with_response(garde.get(), r);
            g_object_unref(r);
            g_object_unref(flux);
            g_bytes_unref(octets);
        };
        if (g_main_context_is_owner(g_main_context_default()))
            finir();
        else
            sur_fil_ui(std::move(finir));
    };
    // An abandoned request fails at once with permission denied, and its waiting entry is removed.
    if (aiguilleur->traiter_requete(r, std::move(terminer)) == pont::Issue::Abandonnee) {
        en_attente.erase(attente);
        GError* erreur = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "dropped");
        webkit_uri_scheme_request_finish_error(requete, erreur);
        g_error_free(erreur);
    }
}

WebKitWebView* PontGtk::creer_vue(WebKitWebContext* contexte, const std::string& label) {
    auto& i = *interne_;
    WebKitUserContentManager* contenu = webkit_user_content_manager_new();
    // Every script is injected at document start into all frames; it is unreferenced after adding
    // because the manager holds it.
    for (const auto& source : i.scripts_initialisation(label)) {
        WebKitUserScript* script =
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(contenu, script);
        webkit_user_script_unref(script);
    }
    webkit_user_content_manager_register_script_message_handler(contenu, CANAL_MESSAGES);
    auto* vue = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", contexte,
                                             "user-content-manager", contenu, nullptr));
    struct Contexte {
        Interne* interne;
        WebKitWebView* vue;
        std::string label;
    };
    // Each connection owns a heap Contexte, deleted by the destroy notify when the handler is
    // disconnected.
    g_signal_connect_data(
        contenu, "script-message-received::hoteBureau",
        G_CALLBACK(
            +[](WebKitUserContentManager*, WebKitJavascriptResult* resultat, gpointer donnees) {
                auto* c = static_cast<Contexte*>(donnees);
                JSCValue* valeur = webkit_javascript_result_get_js_value(resultat);
                // Only string messages reach the router, and anything else is ignored.
                if (!jsc_value_is_string(valeur)) return;
                gchar* texte = jsc_value_to_string(valeur);
                const char* adresse = webkit_web_view_get_uri(c->vue);
                // A view with no URI yet passes an empty address.
                c->interne->aiguilleur->traiter_repli(texte, adresse ? adresse : "", c->label,
                                                      c->label);
                g_free(texte);
            }),
        new Contexte{&i, vue, label},
        [](gpointer d, GClosure*) { delete static_cast<Contexte*>(d); }, GConnectFlags{});
    // Drops the creation reference, since the view was given the manager at construction.
    g_object_unref(contenu);
    // A web process that ends takes every document with it, and none of them could say so.
    g_signal_connect_data(
        vue, "web-process-terminated",
        G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer donnees) {
            auto* c = static_cast<Contexte*>(donnees);
            c->interne->evenements->oublier_webview(c->label);
        }),
        new Contexte{&i, vue, label},
        [](gpointer d, GClosure*) { delete static_cast<Contexte*>(d); }, GConnectFlags{});
#ifdef VELMAR_TEST_CONSOLE
    webkit_settings_set_enable_write_console_messages_to_stdout(webkit_web_view_get_settings(vue),
                                                                TRUE);
#endif
    // Recorded last, for looking up command callers by view and for the evaluator's list.
    i.labels.emplace(vue, label);
    i.evaluateur->ajouter(label);
    return vue;
}

// Services stop first; then every pending request is taken out and failed with G_IO_ERROR_CLOSED.
void PontGtk::fermer() {
    for (const auto& service : interne_->services) service->arreter();
    auto en_attente = std::move(interne_->en_attente);
    // A moved-from set is valid but unspecified, and clearing it leaves it known to be empty.
    interne_->en_attente.clear();
    for (const auto& attente : en_attente) {
        GError* erreur = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CLOSED, "window closed");
        webkit_uri_scheme_request_finish_error(attente->requete.get(), erreur);
        g_error_free(erreur);
        // Resetting marks the entry settled, so a finir still queued for it returns without
        // answering.
        attente->requete.reset();
    }
}

void PontGtk::oublier_vue(const std::string& label) {
    // Removes every view entry with this label, then the evaluator's and event registry's records
    // of it.
    std::erase_if(interne_->labels, [&](const auto& e) { return e.second == label; });
    interne_->evaluateur->retirer(label);
    interne_->evenements->oublier_webview(label);
}

tl::expected<void, std::string> PontGtk::emettre(std::string_view evenement,
                                                 const pont::Json& charge) {
    return interne_->evenements->emettre(evenement, charge);
}

// Each call makes a new channel for the id and view, sharing the evaluator and the data store.
std::shared_ptr<pont::Canal> PontGtk::canal(pont::IdCanal id, const std::string& webview) {
    return std::make_shared<pont::CanalPage>(id.id, webview, *interne_->evaluateur,
                                             interne_->magasin);
}

}  // namespace velmar::plateforme::gtk
