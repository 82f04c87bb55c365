#include <gtest/gtest.h>

#include "noyau/mise_a_jour/variables.hpp"
#include "noyau/url/url.hpp"

using velmar::url::Url;

// A web scheme names its host after "//": without one there is no host, and an address that
// could not be written back and read again must not be taken.
TEST(Url, WebSchemeWithoutAuthorityIsRefused) {
    for (const char* texte : {"https:/exemple.test/paquet", "https:exemple.test", "http:/", "ws:x"})
        EXPECT_FALSE(Url::analyser(texte)) << texte;
    for (const char* texte : {"velmar:/x", "mailto:a@b", "https://exemple.test/p"}) {
        const auto u = Url::analyser(texte);
        ASSERT_TRUE(u) << texte;
        const auto relue = Url::analyser(velmar::mise_a_jour::texte_normalise(*u));
        ASSERT_TRUE(relue) << texte;
        EXPECT_EQ(velmar::mise_a_jour::texte_normalise(*relue),
                  velmar::mise_a_jour::texte_normalise(*u));
    }
}
