#pragma once

// A fresh folder under the system's temporary one for a test, removed with all it holds at the
// end, even when the test closed it to writing.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace velmar::essai {

class DossierTemporaire {
  public:
    explicit DossierTemporaire(std::string_view prefixe) {
        std::string modele =
            (std::filesystem::temp_directory_path() / (std::string(prefixe) + "-XXXXXX")).string();
        if (!mkdtemp(modele.data())) ADD_FAILURE() << "mkdtemp " << modele;
        chemin = modele;
    }
    ~DossierTemporaire() {
        std::error_code e;
        std::filesystem::permissions(chemin, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, e);
        std::filesystem::remove_all(chemin, e);
    }
    DossierTemporaire(const DossierTemporaire&) = delete;
    DossierTemporaire& operator=(const DossierTemporaire&) = delete;

    std::filesystem::path chemin;
};

}  // namespace velmar::essai
