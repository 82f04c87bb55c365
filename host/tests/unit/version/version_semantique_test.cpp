/*
 * Checks that VersionSemantique parses texts, orders versions by precedence and writes back the
 * text it read, using a helper that turns any parse failure into a test failure.
 */
#include <gtest/gtest.h>

#include "noyau/version/version_semantique.hpp"

namespace velmar::version {
namespace {

// Calling value() on a refused parse does not yield a version, so a bad literal in these tests
// fails loudly.
VersionSemantique v(const char* texte) { return VersionSemantique::analyser(texte).value(); }

TEST(VersionSemantique, precedence) {
    const char* croissantes[] = {"1.0.0-alpha",   "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                                 "1.0.0-beta.2",  "1.0.0-beta.11", "1.0.0-rc.1",       "1.0.0",
                                 "1.5.27-beta.1", "1.5.27",        "1.5.28-beta.1",    "1.5.28",
                                 "1.6.0",         "2.0.0"};
    // Only neighbouring pairs are compared: 14 entries give 13 checks, and i + 1 stops before the
    // last element.
    for (std::size_t i = 0; i + 1 < std::size(croissantes); ++i) {
        SCOPED_TRACE(croissantes[i]);
        EXPECT_LT(v(croissantes[i]), v(croissantes[i + 1]));
    }
    EXPECT_EQ(v("1.5.27+build.5"), v("1.5.27"));  // build metadata has no precedence
}

TEST(VersionSemantique, textes_refuses) {
    for (const char* texte :
         {"", "1", "1.5", "1.5.27.1", "01.5.27", "1.5.x", "1.5.27-", "1.5.27-01", "1.5.27+",
          "1.5.27-a..b", "v1.5.27", "99999999999999999999.0.0"}) {
        SCOPED_TRACE(texte);
        EXPECT_FALSE(VersionSemantique::analyser(texte));
    }
}

// Build metadata survives the round trip even though comparison ignores it.
TEST(VersionSemantique, texte_aller_retour) {
    EXPECT_EQ(v("1.5.28-beta.1+abc.def").texte(), "1.5.28-beta.1+abc.def");
}

}  // namespace
}  // namespace velmar::version
