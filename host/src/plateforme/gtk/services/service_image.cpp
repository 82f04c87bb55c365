#include "plateforme/gtk/services/service_image.hpp"

#include <memory>
#include <new>

#include "noyau/pont/arguments.hpp"
#include "plateforme/gtk/services/image_rgba.hpp"

namespace velmar::services {

namespace {

using pont::Invocation;
using pont::Json;
using pont::ReponseCommande;

using Image = tl::expected<ImageRgba, std::string>;

Image nouvelle(const Invocation& inv) {
    auto rgba = pont::argument<OctetsJson>(inv, "rgba");
    if (!rgba) return tl::unexpected(std::move(rgba.error()));
    auto largeur = pont::argument<std::uint32_t>(inv, "width");
    if (!largeur) return tl::unexpected(std::move(largeur.error()));
    auto hauteur = pont::argument<std::uint32_t>(inv, "height");
    if (!hauteur) return tl::unexpected(std::move(hauteur.error()));
    return image_depuis_rgba(std::move(rgba->octets), *largeur, *hauteur);
}

Image depuis_octets(const Invocation& inv) {
    auto octets = pont::argument<OctetsJson>(inv, "bytes");
    if (!octets) return tl::unexpected(std::move(octets.error()));
    return decoder_image(octets->octets);
}

Image depuis_chemin(const Invocation& inv) {
    auto chemin = pont::argument<std::string>(inv, "path");
    if (!chemin) return tl::unexpected(std::move(chemin.error()));
    return lire_image(*chemin);
}

}  // namespace

bool ServiceImage::traiter(const Invocation& inv) {
    const auto& c = inv.commande;
    const bool creation = c == "new" || c == "from_bytes" || c == "from_path";
    if (!creation && c != "rgba" && c != "size") return false;
    // An image too large for memory fails its own call, not the host.
    try {
        if (creation) {
            Image image = c == "new"          ? nouvelle(inv)
                          : c == "from_bytes" ? depuis_octets(inv)
                                              : depuis_chemin(inv);
            if (!image) {
                inv.erreur(std::move(image.error()));
                return true;
            }
            const auto rid = hote_.objets().ajouter(std::make_shared<ImageRgba>(std::move(*image)));
            inv.repondre(ReponseCommande::ok(rid));
            return true;
        }
        auto rid = pont::argument<std::uint32_t>(inv, "rid");
        if (!rid) {
            inv.erreur(std::move(rid.error()));
            return true;
        }
        auto image = hote_.objets().obtenir<ImageRgba>(*rid);
        if (!image)
            inv.erreur(std::move(image.error()));
        else if (c == "rgba")
            inv.repondre(ReponseCommande::octets((*image)->rgba));
        else
            inv.repondre(
                ReponseCommande::ok({{"width", (*image)->largeur}, {"height", (*image)->hauteur}}));
    } catch (const std::bad_alloc&) {
        inv.erreur("not enough memory for the image");
    }
    return true;
}

}  // namespace velmar::services
