#include "noyau/pont/json_borne.hpp"

namespace velmar::pont {
namespace {

struct TropProfond {};

}  // namespace

tl::expected<Json, std::string> analyser_json(std::string_view texte) {
    try {
        return Json::parse(texte, [](int profondeur, Json::parse_event_t, Json&) {
            if (profondeur > PROFONDEUR_JSON_MAX) throw TropProfond{};
            return true;
        });
    } catch (const TropProfond&) {
        return tl::unexpected("recursion limit exceeded (more than " +
                              std::to_string(PROFONDEUR_JSON_MAX) + " levels of nesting)");
    } catch (const Json::exception& e) {
        return tl::unexpected(std::string(e.what()));
    }
}

}  // namespace velmar::pont
