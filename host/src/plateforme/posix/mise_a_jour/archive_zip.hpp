#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include <tl/expected.hpp>

// Reading an update package that comes as a zip archive, held whole in memory.
namespace velmar::mise_a_jour {

struct EntreeZip {
    std::string nom;                      // as the archive names it
    std::vector<std::string> composants;  // where it goes under the folder, checked
    bool dossier = false;
};

// Reads the next bytes of the current entry into the span; 0 at its end.
using LecteurEntreeZip =
    std::function<tl::expected<std::size_t, std::string>(std::span<std::uint8_t>)>;

using VisiteurZip =
    std::function<tl::expected<void, std::string>(const EntreeZip&, const LecteurEntreeZip&)>;

// Checks every entry's name and kind first (a name that could land outside the folder, or a
// link, refuses the whole archive before anything is visited), then visits the entries in the
// archive's order. A failure of the visitor stops the walk and is returned as is. Archive
// faults read as "i/o error", "invalid Zip archive: …", "unsupported Zip archive: …",
// "specified file not found in archive" or "provided password is incorrect".
tl::expected<void, std::string> parcourir_zip(std::span<const std::uint8_t> archive,
                                              const VisiteurZip& visiteur);

// Extracts every entry under `dossier`, which must exist. Folders and files that cannot be made
// or written fail with the system's text.
tl::expected<void, std::string> extraire_zip(std::span<const std::uint8_t> archive,
                                             const std::filesystem::path& dossier);

}  // namespace velmar::mise_a_jour
