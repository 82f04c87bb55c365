// Sanitizer build only, linked ahead of everything else into each program that loads WebKit.
//
// WebKit's libraries carry their own copies of libstdc++'s shared-pointer counting code, but the
// dynamic linker binds their calls to the program's copy. Objects made by those libraries hold
// type information of their own that UBSan's vptr check cannot relate to the program's, so the
// check in the program's copy reports an "invalid vptr" when JavaScriptCore releases one and ends
// the program. The copy given here is compiled without that check; all other code keeps it.
#include <memory>

template class std::_Sp_counted_base<__gnu_cxx::_S_atomic>;

// The release paths are specialised inline: using them here emits them too.
void velmar_compteurs_partages(std::_Sp_counted_base<__gnu_cxx::_S_atomic>* compteur) {
    compteur->_M_add_ref_copy();
    compteur->_M_weak_add_ref();
    compteur->_M_release();
    compteur->_M_weak_release();
}
