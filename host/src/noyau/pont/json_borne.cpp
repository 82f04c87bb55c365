#include "noyau/pont/json_borne.hpp"

namespace velmar::pont {
namespace {

struct TropProfond {};

// The parser reports the number of containers already open around the one that starts.
bool trop_profond(int ouverts, Json::parse_event_t evenement, int limite) {
    return (evenement == Json::parse_event_t::object_start ||
            evenement == Json::parse_event_t::array_start) &&
           ouverts + 1 > limite;
}

}  // namespace

std::string message_trop_profond() {
    return "recursion limit exceeded (more than " + std::to_string(PROFONDEUR_JSON_MAX) +
           " levels of nesting)";
}

tl::expected<Json, std::string> analyser_json(std::string_view texte) {
    try {
        return Json::parse(texte, [](int ouverts, Json::parse_event_t evenement, Json&) {
            if (trop_profond(ouverts, evenement, PROFONDEUR_JSON_MAX)) throw TropProfond{};
            return true;
        });
    } catch (const TropProfond&) {
        return tl::unexpected(message_trop_profond());
    } catch (const Json::exception& e) {
        return tl::unexpected(std::string(e.what()));
    }
}

tl::expected<MessageLu, std::string> analyser_message(std::string_view texte) {
    MessageLu lu;
    try {
        // A container refused here is dropped whole; the parser walks its content without
        // building it.
        lu.valeur = Json::parse(texte, [&lu](int ouverts, Json::parse_event_t evenement, Json&) {
            if (!trop_profond(ouverts, evenement, PROFONDEUR_JSON_MAX + 1)) return true;
            lu.trop_profond = true;
            return false;
        });
    } catch (const Json::exception& e) {
        return tl::unexpected(std::string(e.what()));
    }
    return lu;
}

}  // namespace velmar::pont
