/*
 * Gives the tests the names the compiled list must grant, one "plugin:<plugin>|<command>" for each
 * space-separated word, 99 in all. liste_compilee_test requires this vector to equal the compiled
 * names in byte order, so the map's plugin keys and the words inside each string must stay sorted.
 */
#pragma once

#include <map>
#include <sstream>
#include <string>
#include <vector>

// The commands granted to window main, per plugin, as the product's documentation lists them.
inline std::vector<std::string> noms_attendus() {
    // Adjacent literals are joined with no separator, so each one that ends mid-list keeps its
    // trailing space; otherwise two commands would fuse into one word.
    const std::map<std::string, std::string> par_plugin = {
        {"app",
         "bundle_type identifier name register_listener remove_listener supports_multiple_windows "
         "version version_coquille"},
        {"event", "emit emit_to listen unlisten"},
        {"image", "from_bytes from_path new rgba size"},
        {"menu",
         "append create_default get insert is_checked is_enabled items new popup prepend remove "
         "remove_at set_accelerator set_as_app_menu set_as_help_menu_for_nsapp set_as_window_menu "
         "set_as_windows_menu_for_nsapp set_checked set_enabled set_icon set_text text"},
        {"opener", "open_path open_url"},
        {"path", "basename dirname extname is_absolute join normalize resolve resolve_directory"},
        {"process", "restart"},
        {"resources", "close"},
        {"tray",
         "get_by_id new remove_by_id set_icon set_icon_as_template set_icon_with_as_template "
         "set_menu set_show_menu_on_left_click set_temp_dir_path set_title set_tooltip "
         "set_visible"},
        {"updater", "check download download_and_install install"},
        {"webview", "get_all_webviews internal_toggle_devtools webview_position webview_size"},
        {"window",
         "activity_name available_monitors current_monitor cursor_position get_all_windows "
         "inner_position inner_size internal_toggle_maximize is_always_on_top is_closable "
         "is_decorated is_enabled is_focused is_fullscreen is_maximizable is_maximized "
         "is_minimizable is_minimized is_resizable is_visible monitor_from_point outer_position "
         "outer_size primary_monitor scale_factor scene_identifier theme title"},
    };
    std::vector<std::string> noms;
    for (const auto& [plugin, commandes] : par_plugin) {
        std::istringstream flux(commandes);
        // The >> extraction splits on any whitespace and skips runs of it.
        for (std::string c; flux >> c;) noms.push_back("plugin:" + plugin + "|" + c);
    }
    return noms;
}
