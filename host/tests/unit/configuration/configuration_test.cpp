/*
 * These tests check the host configuration that contexte_application builds, read once through a
 * shared static so every test looks at the same value. They cover product identity and version
 * parts, the single main window's size and switches, build and packaging settings, and the one
 * plugin, the updater, whose public key is decoded with libsodium. Two cross-checks tie values
 * together: the updater's storage bucket must belong to the same project as the sign-in frame
 * source in the production policy, and the default icon must equal, pixel for pixel, the first
 * image of the icon file as gdk-pixbuf decodes it.
 */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <sodium.h>

#include "noyau/configuration/contexte_application.hpp"
#include "noyau/politique/carte_directives.hpp"
#include "noyau/politique/politique_securite.hpp"
#include "noyau/url/url.hpp"

namespace velmar::configuration {
namespace {

// Built on first use and kept for the whole run, so tests must only read it.
const ConfigurationHote& configuration() {
    static const ConfigurationHote c = contexte_application(nullptr);
    return c;
}

TEST(Configuration, identite_et_paquet) {
    const auto& c = configuration();
    EXPECT_EQ(c.identite.nom_produit, "Velmar");
    EXPECT_EQ(c.identite.version, "1.5.27");
    EXPECT_EQ(c.identite.identifiant, "com.velmar.app");
    EXPECT_EQ(c.paquet.nom, "Velmar");
    EXPECT_EQ(c.paquet.version.texte(), "1.5.27");
    EXPECT_EQ(c.paquet.version.majeur, 1u);
    EXPECT_EQ(c.paquet.version.mineur, 5u);
    EXPECT_EQ(c.paquet.version.correctif, 27u);
    // A plain "1.5.27" version carries no pre-release or build part.
    EXPECT_TRUE(c.paquet.version.pre.empty() && c.paquet.version.build.empty());
    EXPECT_EQ(c.paquet.description, "Velmar \xE2\x80\x94 coquille bureau");
    // size counts bytes, so the three escaped bytes count as three: 7 + 3 + 16 gives 26.
    EXPECT_EQ(c.paquet.description.size(), 26u);
    EXPECT_EQ(c.paquet.nom_paquet, "velmar-desktop");
    EXPECT_EQ(c.paquet.auteurs.size(), 1u);
    EXPECT_FALSE(c.api_globale);
}

TEST(Configuration, fenetre_principale) {
    const auto& c = configuration();
    ASSERT_EQ(c.fenetres.size(), 1u);
    const auto& f = c.fenetres[0];
    EXPECT_EQ(f.label, "main");
    EXPECT_EQ(f.url, "index.html");
    EXPECT_EQ(f.title, "Velmar");
    EXPECT_EQ(f.width, 1440);
    EXPECT_EQ(f.height, 900);
    EXPECT_EQ(f.minWidth, 1024);
    EXPECT_EQ(f.minHeight, 700);
    // The optional maximum size and position are all left unset.
    EXPECT_FALSE(f.maxWidth || f.maxHeight || f.x || f.y);
    const bool allumes[] = {f.create,
                            f.center,
                            f.resizable,
                            f.maximizable,
                            f.minimizable,
                            f.closable,
                            f.focus,
                            f.focusable,
                            f.visible,
                            f.decorations,
                            f.shadow,
                            f.dragDropEnabled,
                            f.allowLinkPreview,
                            f.generalAutofillEnabled};
    // Every switch in allumes must be on and every one in eteints off, so a flipped default fails
    // with its index.
    for (bool b : allumes) EXPECT_TRUE(b);
    const bool eteints[] = {f.fullscreen,
                            f.maximized,
                            f.transparent,
                            f.alwaysOnTop,
                            f.alwaysOnBottom,
                            f.visibleOnAllWorkspaces,
                            f.contentProtected,
                            f.skipTaskbar,
                            f.hiddenTitle,
                            f.acceptFirstMouse,
                            f.incognito,
                            f.zoomHotkeysEnabled,
                            f.browserExtensionsEnabled,
                            f.useHttpsScheme,
                            f.javascriptDisabled,
                            f.disableInputAccessoryView};
    for (bool b : eteints) EXPECT_FALSE(b);
}

TEST(Configuration, construction_et_paquetage) {
    const auto& c = configuration();
    EXPECT_EQ(c.construction.adresse_developpement.hote, "localhost");
    EXPECT_EQ(c.construction.adresse_developpement.port, 8081);
    EXPECT_EQ(c.construction.adresse_developpement.chemin, "/");
    EXPECT_EQ(c.construction.dossier_frontal, "../dist");
    EXPECT_EQ(c.paquetage.icones,
              (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                        "icons/128x128@2x.png", "icons/icon.ico"}));
    EXPECT_EQ(c.paquetage.version_minimale_macos, "10.13");
    EXPECT_EQ(c.paquetage.version_minimale_ios, "14.0");
}

TEST(Configuration, un_seul_plugin_regle_avec_un_seul_point_de_mise_a_jour) {
    const auto& c = configuration();
    // Only the updater has settings, so lookups for any other plugin give nullptr.
    EXPECT_EQ(c.plugins.size(), 1u);
    EXPECT_EQ(c.reglages_plugin("process"), nullptr);
    EXPECT_EQ(c.reglages_plugin("opener"), nullptr);
    const auto* maj = c.reglages_plugin("updater");
    ASSERT_NE(maj, nullptr);
    ASSERT_EQ((*maj)["endpoints"].size(), 1u);
    const std::string point = (*maj)["endpoints"][0];
    EXPECT_EQ(point.size(), 100u);
    EXPECT_TRUE(point.starts_with("https://"));
    EXPECT_TRUE(point.ends_with("/o/maj%2Flatest.json?alt=media"));
    EXPECT_EQ((*maj)["windows"].dump(), R"({"installMode":"passive"})");
    // Three keys in all: endpoints, windows and pubkey.
    EXPECT_EQ(maj->size(), 3u);

    // The public key: a minisign public-key file of two 56-character lines.
    const std::string cle = (*maj)["pubkey"];
    // 152 base64 characters without padding decode to 152 / 4 * 3 = 114 bytes.
    ASSERT_EQ(cle.size(), 152u);
    std::string fichier(114, '\0');
    std::size_t taille = 0;
    // The decoded length is written to taille; the null arguments mean no ignored characters and
    // no end pointer.
    ASSERT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(fichier.data()), fichier.size(),
                                cle.data(), cle.size(), nullptr, &taille, nullptr,
                                sodium_base64_VARIANT_ORIGINAL),
              0);
    ASSERT_EQ(taille, 114u);
    // Two lines of 56 characters each plus two newlines make 56 + 1 + 56 + 1 = 114 bytes, so the
    // first newline is at 56 and the second line starts at 57.
    EXPECT_EQ(fichier.find('\n'), 56u);
    EXPECT_EQ(fichier.back(), '\n');
    EXPECT_TRUE(fichier.starts_with("untrusted comment: "));
    EXPECT_EQ(fichier.substr(57, 2), "RW");  // base64 of the Ed25519 tag "Ed"
}

TEST(Configuration, connexion_et_mise_a_jour_dans_le_meme_projet_cloud) {
    const auto& c = configuration();
    // Both the security block and its production policy must be present before the policy is
    // parsed.
    ASSERT_TRUE(c.securite && c.securite->production);
    const auto carte = politique::lire_politique(*c.securite->production);
    const auto* cadres = carte.trouver("frame-src");
    ASSERT_TRUE(cadres && !cadres->empty());
    // The last frame-src source is taken as the sign-in host.
    const std::string connexion = cadres->back();
    const std::string suffixe_connexion = ".firebaseapp.com";
    ASSERT_TRUE(connexion.starts_with("https://") && connexion.ends_with(suffixe_connexion))
        << connexion;
    const std::string projet = connexion.substr(8, connexion.size() - 8 - suffixe_connexion.size());

    const std::string point = (*c.reglages_plugin("updater"))["endpoints"][0];
    const std::string debut = "https://firebasestorage.googleapis.com/v0/b/";
    ASSERT_TRUE(point.starts_with(debut)) << point;
    // The bucket is the text between the fixed prefix and "/o/". It must be the project name
    // followed by ".firebasestorage.app".
    const std::string seau = point.substr(debut.size(), point.find("/o/") - debut.size());
    EXPECT_EQ(seau, projet + ".firebasestorage.app");
}

TEST(Configuration, icone_par_defaut_egale_a_la_premiere_image_decodee) {
    // The icon group's first directory entry points at its 16-pixel PNG image.
    gchar* contenu = nullptr;
    gsize taille = 0;
    ASSERT_TRUE(g_file_get_contents(VELMAR_ICONE_ICO, &contenu, &taille, nullptr));
    // 22 bytes is the 6-byte header plus one 16-byte directory entry.
    ASSERT_GE(taille, 22u);
    auto lire32 = [&](std::size_t i) {
        const auto* o = reinterpret_cast<const std::uint8_t*>(contenu) + i;
        return std::uint32_t(o[0]) | std::uint32_t(o[1]) << 8 | std::uint32_t(o[2]) << 16 |
               std::uint32_t(o[3]) << 24;
    };
    // The first entry starts at byte 6. Its image size is at 6 + 8 = 14 and its image offset at 6
    // + 12 = 18, both little-endian.
    const std::uint32_t longueur = lire32(14), debut = lire32(18);
    // The widening to size_t keeps the sum from wrapping before it is compared with the file size.
    ASSERT_LE(std::size_t(debut) + longueur, taille);
    GError* erreur = nullptr;
    // The loader is created for png, so the first image must be PNG data or loading fails.
    GdkPixbufLoader* chargeur = gdk_pixbuf_loader_new_with_type("png", &erreur);
    ASSERT_NE(chargeur, nullptr);
    ASSERT_TRUE(gdk_pixbuf_loader_write(chargeur, reinterpret_cast<guchar*>(contenu) + debut,
                                        longueur, &erreur));
    ASSERT_TRUE(gdk_pixbuf_loader_close(chargeur, &erreur));
    GdkPixbuf* image = gdk_pixbuf_loader_get_pixbuf(chargeur);
    ASSERT_EQ(gdk_pixbuf_get_width(image), 16);
    ASSERT_TRUE(gdk_pixbuf_get_has_alpha(image));
    std::vector<std::uint8_t> attendu;
    const int pas = gdk_pixbuf_get_rowstride(image);
    const guchar* pixels = gdk_pixbuf_get_pixels(image);
    for (int ligne = 0; ligne < 16; ++ligne)
        attendu.insert(attendu.end(), pixels + ligne * pas, pixels + ligne * pas + 64);
    // Freed only after the pixels are copied, since the pixbuf belongs to the loader.
    g_free(contenu);
    g_object_unref(chargeur);

    const auto& icone = configuration().icone;
    EXPECT_EQ(icone.largeur, 16u);
    EXPECT_EQ(icone.hauteur, 16u);
    // 16 × 16 pixels × 4 bytes gives 1024.
    ASSERT_EQ(icone.rgba.size(), 1024u);
    EXPECT_EQ(icone.rgba, attendu);
}

}  // namespace
}  // namespace velmar::configuration
