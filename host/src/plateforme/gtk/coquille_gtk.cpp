#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "noyau/icone/groupe_icones.hpp"
#include "plateforme/coquille.hpp"
#include "plateforme/gtk/dialogue_runtime.hpp"
#include "plateforme/gtk/glisser_deposer.hpp"
#include "plateforme/gtk/gobjet.hpp"
#include "plateforme/gtk/hote_gtk.hpp"
#include "plateforme/gtk/pont_gtk.hpp"
#include "plateforme/gtk/reprise_vue.hpp"
#include "plateforme/gtk/schema_ressources.hpp"
#include "plateforme/gtk/telechargements_vue.hpp"
#include "plateforme/posix/chemins/stockage_vue.hpp"
#include "plateforme/posix/processus/enfants.hpp"
#include "plateforme/posix/processus/relance.hpp"

// The program's icon group, embedded when the program is built.
namespace velmar::groupe_icones {
std::string_view texte(std::string_view nom);
}

namespace velmar::plateforme {
namespace {

using gtk::HoteGtk;

// WebKitGTK has no password-autosave or general-autofill switch: the settings interface that
// carries them is absent, as on a web view that predates it.
class ReglagesGtk final : public saisie_auto::Reglages {
  public:
    std::shared_ptr<saisie_auto::ReglagesSaisie> interface_saisie() override { return nullptr; }
};

class CoeurVueGtk final : public saisie_auto::CoeurVue {
  public:
    explicit CoeurVueGtk(WebKitWebView* vue) : vue_(gtk::referencer(vue)) {}
    std::shared_ptr<saisie_auto::Reglages> reglages() override {
        return webkit_web_view_get_settings(vue_.get()) ? std::make_shared<ReglagesGtk>() : nullptr;
    }

  private:
    gtk::GObjet<WebKitWebView> vue_;
};

class ControleurGtk final : public saisie_auto::Controleur {
  public:
    explicit ControleurGtk(WebKitWebView* vue) : vue_(gtk::referencer(vue)) {}
    std::shared_ptr<saisie_auto::CoeurVue> coeur() override {
        return std::make_shared<CoeurVueGtk>(vue_.get());
    }

  private:
    gtk::GObjet<WebKitWebView> vue_;
};

class FenetreWebviewGtk final : public FenetreWebview {
  public:
    explicit FenetreWebviewGtk(WebKitWebView* vue) : vue_(vue) {}
    tl::expected<void, std::string> avec_webview_native(
        const std::function<void(std::shared_ptr<saisie_auto::Controleur>,
                                 std::shared_ptr<saisie_auto::Environnement>)>& etape) override {
        etape(std::make_shared<ControleurGtk>(vue_),
              std::make_shared<saisie_auto::Environnement>());
        return {};
    }

  private:
    WebKitWebView* vue_;
};

// How long the end of the program waits for the web view's network process to write out what it
// holds.
constexpr std::chrono::milliseconds DELAI_NETTOYAGE{5000};

// Runs the loop until each process has ended or the delay has passed.
void attendre_fin(const std::vector<pid_t>& pids, std::chrono::milliseconds delai) {
    int restants = 0;
    std::vector<guint> sources;
    for (const pid_t pid : pids) {
        const int fd = processus::descripteur_fin(pid);
        if (fd < 0) continue;  // already gone
        ++restants;
        sources.push_back(g_unix_fd_add(
            fd, G_IO_IN,
            [](gint fd, GIOCondition, gpointer restants) -> gboolean {
                --*static_cast<int*>(restants);
                close(fd);
                return G_SOURCE_REMOVE;
            },
            &restants));
    }
    if (restants == 0) return;
    bool expire = false;
    const guint minuterie = g_timeout_add(
        static_cast<guint>(delai.count()),
        [](gpointer expire) -> gboolean {
            *static_cast<bool*>(expire) = true;
            return G_SOURCE_REMOVE;
        },
        &expire);
    while (restants > 0 && !expire) g_main_context_iteration(nullptr, TRUE);
    if (expire) {
        // The sources point at this frame's counters.
        for (const guint source : sources) {
            if (GSource* s = g_main_context_find_source_by_id(nullptr, source)) g_source_destroy(s);
        }
    } else {
        g_source_remove(minuterie);
    }
}

// The program's icon group, decoded image by image; an image that does not decode is left out.
GList* images_icone() {
    const auto images = icone::images_png(groupe_icones::texte("icon.ico"));
    if (!images) return nullptr;
    GList* liste = nullptr;
    for (const auto& image : *images) {
        GdkPixbufLoader* chargeur = gdk_pixbuf_loader_new_with_type("png", nullptr);
        const bool lu = gdk_pixbuf_loader_write(
            chargeur, reinterpret_cast<const guchar*>(image.png.data()), image.png.size(), nullptr);
        if (gdk_pixbuf_loader_close(chargeur, nullptr) && lu) {
            if (GdkPixbuf* pixels = gdk_pixbuf_loader_get_pixbuf(chargeur))
                liste = g_list_append(liste, g_object_ref(pixels));
        }
        g_object_unref(chargeur);
    }
    return liste;
}

// A program that cannot go on ends with this code, as a failed start-up does.
constexpr int CODE_ECHEC = 101;

void quitter_avec(const char* prefixe, const std::string& erreur) {
    std::fprintf(stderr, "%s%s\n", prefixe, erreur.c_str());
    std::exit(CODE_ECHEC);
}

class ApplicationGtk final : public Application {
  public:
    ApplicationGtk(std::unique_ptr<HoteGtk> hote, std::unique_ptr<gtk::PontGtk> pont,
                   gtk::GObjet<WebKitWebContext> contexte, CrochetDemarrage crochet,
                   OptionsCoquille options, std::string programme,
                   std::vector<std::string> arguments)
        : hote_(std::move(hote)),
          pont_(std::move(pont)),
          contexte_(std::move(contexte)),
          crochet_(std::move(crochet)),
          options_(std::move(options)),
          programme_(std::move(programme)),
          arguments_(std::move(arguments)) {}

    [[noreturn]] void executer() override {
        g_idle_add_full(
            G_PRIORITY_HIGH,
            [](gpointer moi) -> gboolean {
                static_cast<ApplicationGtk*>(moi)->pret();
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
        gtk_main();
        nettoyer();
        int code = code_fin_;
        // Started after the clean-up, so the new instance finds the page's storage written out.
        if (hote_->code_sortie() == gtk::CODE_REDEMARRAGE) {
            if (auto relance = processus::relancer(programme_, arguments_); !relance) {
                // The window is gone: without this the user would see the program just vanish.
                std::fprintf(stderr, "la relance de Velmar a échoué: %s\n",
                             relance.error().c_str());
                code = CODE_ECHEC;
            }
        }
        std::fflush(nullptr);
        // Nothing else is left to write: the pool's tasks and the sign-in listeners end with
        // the process.
        _exit(code);
    }

    FenetreWebview* fenetre_webview(std::string_view label) override {
        const auto trouvee = vues_.find(label);
        return trouvee == vues_.end() ? nullptr : trouvee->second.get();
    }

    pont::Hote& hote() override { return *hote_; }

  private:
    // First pass of the loop: the configured windows, then the start-up hook, once.
    void pret() {
        for (const auto& record : hote_->configuration().fenetres) {
            if (!record.create) continue;
            if (auto creee = creer_fenetre(record); !creee)
                quitter_avec("Failed to setup app: ", creee.error());
        }
        if (crochet_) {
            auto crochet = std::move(crochet_);
            crochet_ = nullptr;
            if (auto resultat = crochet(*this); !resultat)
                quitter_avec("Failed to setup app: ", resultat.error());
        }
    }

    // The web view's network process holds the page's latest web storage writes for a while and
    // writes them out when the view and its context go, then ends. Ending the host before it can
    // lose a whole session of local storage, so the host lets everything go and waits, bounded.
    // Nothing else is waited for: update transfers end and command requests still unanswered are
    // settled, since the web view keeps its processes while one is held, and a web process still
    // running once the network process is gone (a page stuck in a script) has nothing left to
    // write.
    void nettoyer() {
        en_fin_ = true;
        std::vector<int> web;
        for (const pid_t pid : processus::enfants_executant({options_.processus_web}))
            if (const int fd = processus::descripteur_fin(pid); fd >= 0) web.push_back(fd);
        std::vector<GtkWindow*> restantes;
        for (const auto& [label, f] : hote_->fenetres()) restantes.push_back(f.fenetre);
        for (auto* fenetre : restantes) gtk_widget_destroy(GTK_WIDGET(fenetre));
        pont_->fermer();
        const auto reseau = processus::enfants_executant({options_.processus_reseau});
        contexte_.reset();
        attendre_fin(reseau, DELAI_NETTOYAGE);
        for (const int fd : web) {
            processus::tuer(fd);
            close(fd);
        }
    }

    tl::expected<void, std::string> creer_fenetre(const configuration::FenetrePrincipale& record) {
        // WebKit aborts the whole process when its helper processes cannot start: check first.
        for (const auto& programme : {options_.processus_web, options_.processus_reseau}) {
            if (access(programme.c_str(), X_OK) != 0) {
                gtk::afficher_dialogue_runtime_absent();
                return tl::unexpected("the web view runtime cannot start: " + programme +
                                      " is missing");
            }
        }
        auto* fenetre = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
        gtk_window_set_title(fenetre, record.title.c_str());
        gtk_window_set_default_size(fenetre, static_cast<gint>(record.width),
                                    static_cast<gint>(record.height));
        if (record.minWidth || record.minHeight) {
            GdkGeometry geometrie{};
            geometrie.min_width = static_cast<gint>(record.minWidth.value_or(0));
            geometrie.min_height = static_cast<gint>(record.minHeight.value_or(0));
            gtk_window_set_geometry_hints(fenetre, nullptr, &geometrie, GDK_HINT_MIN_SIZE);
        }
        if (record.center) gtk_window_set_position(fenetre, GTK_WIN_POS_CENTER);
        gtk_window_set_resizable(fenetre, record.resizable);
        gtk_window_set_deletable(fenetre, record.closable);
        gtk_window_set_decorated(fenetre, record.decorations);
        appliquer_icone(fenetre);

        WebKitWebView* vue = pont_->creer_vue(contexte_.get(), record.label);
        gtk_container_add(GTK_CONTAINER(fenetre), GTK_WIDGET(vue));
        gtk::reprendre_apres_panne(
            vue, record.label, [this] { return !en_fin_; },
            [this] {
                code_fin_ = CODE_ECHEC;
                gtk_main_quit();
            });
        hote_->fenetres().emplace(record.label, gtk::FenetreGtk{fenetre, vue});
        vues_.emplace(record.label, std::make_unique<FenetreWebviewGtk>(vue));

        struct Fermeture {
            ApplicationGtk* application;
            std::string label;
        };
        g_signal_connect_data(
            fenetre, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer donnees) {
                auto* f = static_cast<Fermeture*>(donnees);
                f->application->fenetre_fermee(f->label);
            }),
            new Fermeture{this, record.label},
            [](gpointer donnees, GClosure*) { delete static_cast<Fermeture*>(donnees); },
            GConnectFlags{});

        suivre_fenetre(fenetre, record.label);
        if (record.dragDropEnabled) gtk::suivre_glisser_deposer(vue, *hote_);

        const std::string adresse = std::string(gtk::ORIGINE_RESSOURCES) + "/" + record.url;
        webkit_web_view_load_uri(vue, adresse.c_str());
        if (record.visible) gtk_widget_show_all(GTK_WIDGET(fenetre));
        if (record.focus) gtk_window_present(fenetre);
        const pont::Json etiquette = {{"label", record.label}};
        (void)hote_->emettre("hote-bureau://window-created", etiquette);
        (void)hote_->emettre("hote-bureau://webview-created", etiquette);
        return {};
    }

    // The shell's own window events, under its reserved prefix. The page listens to none of them;
    // they cost a look-up when nobody does.
    void suivre_fenetre(GtkWindow* fenetre, const std::string& label) {
        struct Suivi {
            HoteGtk* hote;
            std::string label;
            int x = -1, y = -1, largeur = -1, hauteur = -1;
        };
        auto* suivi = new Suivi{hote_.get(), label};
        static constexpr auto configuration =
            +[](GtkWidget*, GdkEventConfigure* e, gpointer d) -> gboolean {
            auto* s = static_cast<Suivi*>(d);
            if (e->width != s->largeur || e->height != s->hauteur) {
                const pont::Json taille = {{"width", e->width}, {"height", e->height}};
                (void)s->hote->emettre("hote-bureau://resize", taille);
            }
            if (e->x != s->x || e->y != s->y) {
                const pont::Json position = {{"x", e->x}, {"y", e->y}};
                (void)s->hote->emettre("hote-bureau://move", position);
            }
            s->x = e->x, s->y = e->y, s->largeur = e->width, s->hauteur = e->height;
            return FALSE;
        };
        g_signal_connect_data(
            fenetre, "configure-event", G_CALLBACK(configuration), suivi,
            [](gpointer d, GClosure*) { delete static_cast<Suivi*>(d); }, GConnectFlags{});
        const auto signal_simple = [&](const char* signal, const char* evenement) {
            static constexpr auto simple = +[](GtkWidget*, GdkEvent*, gpointer d) -> gboolean {
                auto* e = static_cast<std::pair<HoteGtk*, std::string>*>(d);
                (void)e->first->emettre(e->second, nullptr);
                return FALSE;
            };
            g_signal_connect_data(
                fenetre, signal, G_CALLBACK(simple),
                new std::pair<HoteGtk*, std::string>(hote_.get(), evenement),
                [](gpointer d, GClosure*) {
                    delete static_cast<std::pair<HoteGtk*, std::string>*>(d);
                },
                GConnectFlags{});
        };
        signal_simple("focus-in-event", "hote-bureau://focus");
        signal_simple("focus-out-event", "hote-bureau://blur");
        signal_simple("delete-event", "hote-bureau://close-requested");
    }

    // Every image of the program's icon group, so the desktop picks the size it shows (title
    // bar, task switcher, dock) instead of scaling the smallest one.
    void appliquer_icone(GtkWindow* fenetre) {
        GList* images = images_icone();
        if (images) {
            gtk_window_set_icon_list(fenetre, images);
            g_list_free_full(images, g_object_unref);
            return;
        }
        const auto& icone = hote_->configuration().icone;
        if (icone.rgba.size() != std::size_t(icone.largeur) * icone.hauteur * 4) return;
        GdkPixbuf* image = gdk_pixbuf_new_from_data(
            icone.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icone.largeur),
            static_cast<int>(icone.hauteur), static_cast<int>(icone.largeur * 4), nullptr, nullptr);
        gtk_window_set_icon(fenetre, image);
        g_object_unref(image);
    }

    void fenetre_fermee(const std::string& label) {
        pont_->oublier_vue(label);
        vues_.erase(label);
        hote_->fenetres().erase(label);
        if (hote_->fenetres().empty() && !en_fin_) gtk_main_quit();
    }

    std::unique_ptr<HoteGtk> hote_;
    std::unique_ptr<gtk::PontGtk> pont_;
    gtk::GObjet<WebKitWebContext> contexte_;
    CrochetDemarrage crochet_;
    OptionsCoquille options_;
    std::string programme_;
    std::vector<std::string> arguments_;
    std::map<std::string, std::unique_ptr<FenetreWebviewGtk>, std::less<>> vues_;
    bool en_fin_ = false;
    int code_fin_ = 0;
};

// Earlier versions left the web view its default, a folder named after their program file,
// which was this: the first start under the identifier takes that folder over, so an update keeps
// the saved state.
constexpr std::string_view ANCIEN_DOSSIER_VUE = "velmar";

// The page's storage and the web view's cache live under the application's identifier in the
// user's data and cache folders: renaming or moving the program keeps the page's saved state.
gtk::GObjet<WebKitWebContext> creer_contexte(const std::string& identifiant) {
    const auto donnees =
        chemins::dossier_stockage(g_get_user_data_dir(), identifiant, ANCIEN_DOSSIER_VUE).string();
    const auto cache =
        chemins::dossier_stockage(g_get_user_cache_dir(), identifiant, ANCIEN_DOSSIER_VUE).string();
    // The web view drops what it cannot write without a word: the user is told here, once.
    if (auto ecriture = chemins::verifier_ecriture(donnees); !ecriture)
        std::fprintf(
            stderr, "les données de la page ne seront pas gardées: %s ne peut pas être écrit: %s\n",
            donnees.c_str(), ecriture.error().c_str());
    gtk::GObjet<WebKitWebsiteDataManager> gestionnaire(webkit_website_data_manager_new(
        "base-data-directory", donnees.c_str(), "base-cache-directory", cache.c_str(), nullptr));
    return gtk::GObjet<WebKitWebContext>(
        webkit_web_context_new_with_website_data_manager(gestionnaire.get()));
}

class ConstructeurGtk final : public ConstructeurApplication {
  public:
    explicit ConstructeurGtk(OptionsCoquille options)
        : options_(std::move(options)), pont_(std::make_unique<gtk::PontGtk>()) {
        if (options_.processus_web.empty()) options_.processus_web = VELMAR_PROCESSUS_WEB;
        if (options_.processus_reseau.empty()) options_.processus_reseau = VELMAR_PROCESSUS_RESEAU;
    }

    void ajouter_plugin(std::unique_ptr<pont::Service> plugin) override {
        pont_->enregistrer_service(std::move(plugin));
    }
    void definir_crochet(CrochetDemarrage crochet) override { crochet_ = std::move(crochet); }
    void definir_gestionnaire(GestionnaireCommandes gestionnaire) override {
        pont_->definir_gestionnaire(std::move(gestionnaire));
    }

    tl::expected<std::unique_ptr<Application>, std::string> construire(
        configuration::ConfigurationHote configuration, int argc, char** argv) override {
        // Recorded for a restart only: the host reads no option, and GTK is not shown them
        // (it would take --display, --class, --gtk-module... as its own).
        std::vector<std::string> arguments(argv, argv + argc);
        // Read now: once an upgrade has replaced the file, the system names the deleted one.
        auto programme = processus::programme_en_cours();
        // The window's class is the application's identifier, as its desktop entry names it,
        // whatever the program file is called.
        g_set_prgname(configuration.identite.identifiant.c_str());
        if (!gtk_init_check(nullptr, nullptr))
            return tl::unexpected(std::string("cannot open display"));
        auto hote = std::make_unique<HoteGtk>(std::move(configuration));
        auto contexte = creer_contexte(hote->configuration().identite.identifiant);
        gtk::diriger_telechargements(contexte.get());
        gtk::enregistrer_schema_ressources(contexte.get(), hote->configuration(),
                                           hote->executeur());
        if (auto pret = pont_->preparer(*hote, contexte.get()); !pret)
            return tl::unexpected(pret.error());
        return std::make_unique<ApplicationGtk>(std::move(hote), std::move(pont_),
                                                std::move(contexte), std::move(crochet_), options_,
                                                std::move(programme), std::move(arguments));
    }

  private:
    OptionsCoquille options_;
    std::unique_ptr<gtk::PontGtk> pont_;
    CrochetDemarrage crochet_;
};

}  // namespace

std::unique_ptr<ConstructeurApplication> ConstructeurApplication::creer(OptionsCoquille options) {
    return std::make_unique<ConstructeurGtk>(std::move(options));
}

}  // namespace velmar::plateforme
