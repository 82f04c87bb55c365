/*
 * Fails every command named in COMMANDES with TEXTE_MENUS_ABSENTS and counts it as handled; any
 * other command returns false so that another service can take it.
 */
#include "plateforme/gtk/services/service_menu.hpp"

#include <algorithm>
#include <iterator>
#include <string>

namespace velmar::services {

namespace {

constexpr std::string_view COMMANDES[] = {
    "append",
    "create_default",
    "get",
    "insert",
    "is_checked",
    "is_enabled",
    "items",
    "new",
    "popup",
    "prepend",
    "remove",
    "remove_at",
    "set_accelerator",
    "set_as_app_menu",
    "set_as_help_menu_for_nsapp",
    "set_as_window_menu",
    "set_as_windows_menu_for_nsapp",
    "set_checked",
    "set_enabled",
    "set_icon",
    "set_text",
    "text",
};

}  // namespace

bool ServiceMenu::traiter(const pont::Invocation& inv) {
    // A linear search over the fixed names; an unlisted command is left to the next service.
    if (std::find(std::begin(COMMANDES), std::end(COMMANDES), inv.commande) == std::end(COMMANDES))
        return false;
    inv.erreur(std::string(TEXTE_MENUS_ABSENTS));
    return true;
}

}  // namespace velmar::services
