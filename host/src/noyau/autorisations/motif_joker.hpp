#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmar::autorisations {

// A window, web-view or remote-URL pattern in which "*" stands for any run of bytes (the empty
// one included); every other byte matches itself. Compiled once when the access list is built,
// so a check only compares the literal pieces.
class MotifJoker {
  public:
    static MotifJoker compiler(std::string_view motif);

    bool correspond(std::string_view texte) const;
    const std::string& source() const { return source_; }

  private:
    std::string source_;
    // The literal pieces between the stars; with `ancre_debut`/`ancre_fin` false the first/last
    // piece may float (the pattern starts/ends with "*").
    std::vector<std::string> morceaux_;
    bool ancre_debut_ = true;
    bool ancre_fin_ = true;
};

}  // namespace velmar::autorisations
