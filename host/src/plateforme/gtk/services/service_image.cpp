/*
 * Answers the page's "image" commands and keeps each created ImageRgba in the host's object table
 * under a resource id. new builds the image from raw RGBA arguments on the calling thread.
 * from_bytes and from_path move their argument into the task that decodes it. rgba and size look
 * an image up by rid and reply at once.
 */
#include "plateforme/gtk/services/service_image.hpp"

#include <functional>
#include <memory>
#include <new>
#include <type_traits>

#include "noyau/pont/arguments.hpp"
#include "plateforme/gtk/services/image_rgba.hpp"

namespace velmar::services {

namespace {

using pont::Invocation;
using pont::Json;
using pont::ReponseCommande;

using Image = tl::expected<ImageRgba, std::string>;

// Arguments are read in the order rgba, width, height, and the first failure is returned.
Image nouvelle(const Invocation& inv) {
    auto rgba = pont::argument<OctetsJson>(inv, "rgba");
    if (!rgba) return tl::unexpected(std::move(rgba.error()));
    auto largeur = pont::argument<std::uint32_t>(inv, "width");
    if (!largeur) return tl::unexpected(std::move(largeur.error()));
    auto hauteur = pont::argument<std::uint32_t>(inv, "height");
    if (!hauteur) return tl::unexpected(std::move(hauteur.error()));
    return image_depuis_rgba(std::move(rgba->octets), *largeur, *hauteur);
}

// Kept in the table and answered with its rid, or the refusal; a failed allocation fails the call.
void garder(pont::TableObjets& objets, pont::Repondeur& repondeur,
            const std::function<Image()>& creer) {
    // A bad_alloc thrown anywhere inside, whether while creating, copying into the shared
    // ImageRgba or adding to the table, becomes an error answer.
    try {
        Image image = creer();
        if (!image) {
            repondeur.erreur(std::move(image.error()));
            return;
        }
        const auto rid = objets.ajouter(std::make_shared<ImageRgba>(std::move(*image)));
        repondeur.repondre(ReponseCommande::ok(rid));
    } catch (const std::bad_alloc&) {
        repondeur.erreur("not enough memory for the image");
    }
}

}  // namespace

bool ServiceImage::traiter(const Invocation& inv) {
    const auto& c = inv.commande;
    if (c != "new" && c != "from_bytes" && c != "from_path" && c != "rgba" && c != "size")
        return false;
    if (c == "new") {
        garder(hote_.objets(), *inv.repondeur, [&] { return nouvelle(inv); });
        return true;
    }
    // Decoding, and reading a file that may sit on a slow disk, happen on the executor: the UI
    // thread only reads the argument.
    const auto ailleurs = [&](auto argument, auto creer) {
        // A failed argument is answered at once on this thread, and nothing is posted.
        if (!argument) {
            inv.erreur(std::move(argument.error()));
            return true;
        }
        using Argument = std::decay_t<decltype(*argument)>;
        // The task holds no reference to inv or to locals: the table by address, the responder by
        // copy, and the argument moved into a shared_ptr, since the task may run after traiter has
        // returned.
        hote_.executeur().poster([objets = &hote_.objets(), repondeur = inv.repondeur, creer,
                                  valeur = std::make_shared<Argument>(std::move(*argument))] {
            garder(*objets, *repondeur, [&] { return creer(*valeur); });
        });
        return true;
    };
    if (c == "from_bytes")
        return ailleurs(pont::argument<OctetsJson>(inv, "bytes"),
                        [](const OctetsJson& o) { return decoder_image(o.octets); });
    if (c == "from_path") return ailleurs(pont::argument<std::string>(inv, "path"), lire_image);
    // For rgba and size, building the reply for a large image can throw bad_alloc, which is
    // answered as an error.
    try {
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
