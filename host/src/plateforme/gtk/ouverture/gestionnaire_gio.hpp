#pragma once

#include <string>

#include <tl/expected.hpp>

namespace velmar::plateforme::gtk {

// Hands a URL (`url` true) or an existing file or folder to the application that the desktop
// associates with its scheme or its content type, as GIO finds it. When there is none the call
// fails at once with a text that says so, instead of starting a program that would fail later
// where nobody sees it. The target reaches the application as one argument, through no shell.
// Any thread.
tl::expected<void, std::string> ouvrir_avec_application_par_defaut(const std::string& cible,
                                                                   bool url);

}  // namespace velmar::plateforme::gtk
