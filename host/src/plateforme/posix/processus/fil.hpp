#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include <tl/expected.hpp>

namespace velmar::processus {

// Runs the work on a new thread with the given stack reservation and waits for it. Fails with the
// system's message + " (os error N)" when the thread cannot be created.
tl::expected<void, std::string> executer_sur_fil(std::size_t taille_pile, const char* nom,
                                                 std::function<void()> travail);

// Starts a detached thread with the given stack reservation; same failure text.
tl::expected<void, std::string> lancer_fil_detache(std::size_t taille_pile,
                                                   std::function<void()> travail);

// "<message of the system> (os error <code>)"
std::string texte_erreur_systeme(int code);

}  // namespace velmar::processus
