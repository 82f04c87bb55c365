#pragma once

#include <functional>
#include <memory>
#include <type_traits>

#include <glib-object.h>

namespace velmar::plateforme::gtk {

// Owning pointer to a GObject: one reference, released when it goes.
struct LibererGObjet {
    void operator()(gpointer objet) const {
        if (objet) g_object_unref(objet);
    }
};
template <class T>
using GObjet = std::unique_ptr<T, LibererGObjet>;

// WebKit's objects may be released only on the UI thread: the last reference dropped on another
// thread (a command that ends on a worker without answering) is released there.
struct LibererSurFilUi {
    void operator()(gpointer objet) const;
};

// Takes a further reference.
template <class T>
GObjet<T> referencer(T* objet) {
    return GObjet<T>(objet ? static_cast<T*>(g_object_ref(objet)) : nullptr);
}

// Runs the work on the UI thread from any thread, after what was posted before. g_idle_add is
// used rather than g_main_context_invoke, which runs at once on the calling thread when the loop
// is not running yet.
void sur_fil_ui(std::function<void()> travail);

}  // namespace velmar::plateforme::gtk
