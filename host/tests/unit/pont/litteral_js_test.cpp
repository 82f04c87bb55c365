#include <gtest/gtest.h>

#include "noyau/pont/litteral_js.hpp"

namespace velmar::pont {
namespace {

// What the page gets back from a literal: small values are JSON text as they stand; large ones
// are a string literal handed to JSON.parse. Both forms are JSON here too.
Json relire(const std::string& litteral) {
    const std::string debut = "JSON.parse(";
    if (litteral.starts_with(debut))
        return Json::parse(
            Json::parse(litteral.substr(debut.size(), litteral.size() - debut.size() - 1))
                .get<std::string>());
    return Json::parse(litteral);
}

TEST(LitteralJs, la_page_recoit_exactement_la_valeur) {
    Json grand = Json::array();
    for (int i = 0; i < 2000; ++i)
        grand.push_back({{"t", "ligne \"" + std::to_string(i) + "\"\\\n\t\u2028\u2029é"}});
    const Json valeurs[] = {nullptr,        1.5,   "a\"b\\c\n\x01",     "\u2028\u2029",
                            Json::object(), grand, Json{{"cle", grand}}};
    for (const auto& v : valeurs) {
        const auto litteral = litteral_js(v);
        SCOPED_TRACE(litteral.substr(0, 60));
        EXPECT_EQ(relire(litteral), v);
        // A raw line terminator would end the script's string early in older engines.
        EXPECT_EQ(litteral.find("\xE2\x80\xA8"), std::string::npos);
        EXPECT_EQ(litteral.find("\xE2\x80\xA9"), std::string::npos);
    }
    EXPECT_TRUE(litteral_js(grand).starts_with("JSON.parse(\""));
    // As a literal, a "__proto__" key would set the prototype: such values are parsed instead.
    for (const auto& v :
         {Json::parse(R"({"__proto__":{"x":1}})"), Json::parse(R"([{"a":{"__proto__":null}}])")}) {
        EXPECT_TRUE(litteral_js(v).starts_with("JSON.parse(\"")) << v;
        EXPECT_EQ(relire(litteral_js(v)), v);
    }
    EXPECT_EQ(chaine_js("a\u2028\"b"), "\"a\\u2028\\\"b\"");
}

}  // namespace
}  // namespace velmar::pont
