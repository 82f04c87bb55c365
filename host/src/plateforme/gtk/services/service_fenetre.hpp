#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "noyau/pont/service.hpp"
#include "plateforme/gtk/hote_gtk.hpp"

namespace velmar::services {

// The "window" service: what the page may ask about a window (the calling one, or the one named
// by `label`), read from GTK and GDK on the UI thread. Sizes and positions are physical pixels:
//   title, inner_size, outer_size, inner_position, outer_position, scale_factor, theme,
//   is_maximized, is_minimized, is_fullscreen, is_focused, is_visible, is_decorated,
//   is_resizable, is_maximizable, is_minimizable, is_closable, is_always_on_top, is_enabled,
//   available_monitors, current_monitor, primary_monitor, monitor_from_point {x, y},
//   cursor_position, get_all_windows, internal_toggle_maximize (the one that acts),
//   activity_name and scene_identifier (mobile systems only: an error here).
// Its page script turns presses on drag regions into window moves.
class ServiceFenetre final : public pont::Service {
  public:
    explicit ServiceFenetre(plateforme::gtk::HoteGtk& hote) : hote_(hote) {}

    std::string_view nom() const override { return "window"; }
    std::optional<std::string> script_initialisation() const override;
    bool traiter(const pont::Invocation& invocation) override;

  private:
    plateforme::gtk::HoteGtk& hote_;
};

// "dark" when GTK is asked for the dark variant of its theme or the theme itself is a dark one
// ("Adwaita-dark", "Adwaita:dark"), "light" otherwise.
std::string_view theme_depuis_gtk(std::string_view nom_theme, bool variante_sombre);

}  // namespace velmar::services
