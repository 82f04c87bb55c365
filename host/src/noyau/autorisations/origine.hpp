#pragma once

#include <string>

namespace velmar::autorisations {

// Where a command comes from. A page the host serves itself (the asset origin, or another scheme
// of its own) is local; any other page is remote and is named by its URL.
struct Origine {
    enum class Genre { locale, distante };

    Genre genre = Genre::locale;
    std::string url;  // the calling page's URL; meaningful for a remote origin only

    static Origine locale() { return {}; }
    static Origine distante(std::string url) { return {Genre::distante, std::move(url)}; }

    bool est_locale() const { return genre == Genre::locale; }
};

}  // namespace velmar::autorisations
