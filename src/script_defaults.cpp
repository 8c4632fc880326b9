/*
 * Converts the script defaults between parsed JSON and C++ structs, in both directions. Reading
 * goes top down: read_script_defaults hands each field's node to a smaller reader, and store puts
 * the value in its slot or passes the error up, so the first error ends the read and no
 * half-filled struct is returned. Writing builds the same shape back, so key names and variant
 * names have to match on both sides. Nothing is shared between calls.
 */
#include "script_defaults.h"

#include <charconv>

#include "json_record.h"

namespace sorumika {
namespace {

using json_record::Field;
using strict_json::Kind;
using strict_json::Node;

// A speaker id is null or an integer 0..4294967295 written as digits only.
Result<std::optional<std::uint32_t>> read_speaker(const Node& node) {
    if (node.kind == Kind::null) return std::optional<std::uint32_t>();
    if (node.kind != Kind::number) return fail(json_record::wrong_type(node, "u32"));
    // A number with a fraction or an exponent counts as the wrong type even when its value is
    // whole: 3.0 and 3e0 are refused here, while 3 goes on.
    const bool integer_form = node.text.find_first_of(".eE") == std::string::npos;
    if (!integer_form) return fail(json_record::wrong_type(node, "u32"));
    if (!strict_json::is_plain_unsigned(node)) return fail(json_record::invalid_value(node, "u32"));
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(node.text.data(), node.text.data() + node.text.size(), value);
    // Digits alone do not ensure that the number fits: 4294967296 makes from_chars report out of
    // range and ends as an invalid value.
    if (ec != std::errc() || end != node.text.data() + node.text.size())
        return fail(json_record::invalid_value(node, "u32"));
    return std::optional<std::uint32_t>(value);
}

// Null and a number are both accepted; null gives an empty optional, which script_defaults_json
// later leaves out instead of writing null.
Result<std::optional<double>> read_optional_double(const Node& node) {
    if (node.kind == Kind::null) return std::optional<double>();
    auto value = json_record::read_double(node);
    if (!value) return fail(value.error());
    return std::optional<double>(*value);
}

Result<VoiceQuery> read_voice_query(const Node& node) {
    VoiceQuery query;
    // Each reader holds a reference to a member of the local query, so the field list must be used
    // up before this function returns, as it is in the call below.
    const auto field = [](std::string_view name, std::optional<double>& slot) {
        return Field{name, false, [&slot](const Node& n) { return store(slot, read_optional_double(n)); }};
    };
    auto read = json_record::read_record(
        node, "struct VoiceQuery",
        {field("speedScale", query.speed_scale), field("pitchScale", query.pitch_scale),
         field("intonationScale", query.intonation_scale), field("volumeScale", query.volume_scale)},
        0);
    if (!read) return fail(read.error());
    return query;
}

Result<CastEntry> read_cast_entry(const Node& node) {
    CastEntry entry;
    auto read = json_record::read_record(
        node, "struct CastEntry",
        {Field{"name", true, [&](const Node& n) { return store(entry.name, json_record::read_string(n)); }},
         Field{"speaker", false, [&](const Node& n) { return store(entry.speaker, read_speaker(n)); }},
         Field{"query", false, [&](const Node& n) { return store(entry.query, read_voice_query(n)); }}},
        2);
    if (!read) return fail(read.error());
    return entry;
}

// Keeps the order of the array and accepts an empty one. One bad entry fails the whole cast, and
// names are not compared, so two entries with the same name both stay.
Result<std::vector<CastEntry>> read_cast(const Node& node) {
    if (node.kind != Kind::array) return fail(json_record::wrong_type(node, "a sequence"));
    std::vector<CastEntry> cast;
    for (const Node& item : node.items) {
        auto entry = read_cast_entry(item);
        if (!entry) return fail(entry.error());
        cast.push_back(std::move(entry).value());
    }
    return cast;
}

Result<Gaps> read_gaps(const Node& node) {
    Gaps gaps;
    const auto field = [](std::string_view name, double& slot) {
        return Field{name, true, [&slot](const Node& n) { return store(slot, json_record::read_double(n)); }};
    };
    auto read = json_record::read_record(
        node, "struct Gaps", {field("same", gaps.same), field("change", gaps.change), field("blank", gaps.blank)}, 3);
    if (!read) return fail(read.error());
    return gaps;
}

Result<Unnamed> read_unnamed(const Node& node) {
    auto index = json_record::read_variant(node, "enum Unnamed", {"narrator", "previous"});
    if (!index) return fail(index.error());
    // The index follows the order of the names in the list above, and everything but 0 becomes
    // previous. A new name needs its own case here and in script_defaults_json.
    return *index == 0 ? Unnamed::narrator : Unnamed::previous;
}

}  // namespace

Result<ScriptDefaults> read_script_defaults(const Node& node) {
    ScriptDefaults script;
    auto read = json_record::read_record(
        node, "struct ScriptDefaults",
        {Field{"cast", true, [&](const Node& n) { return store(script.cast, read_cast(n)); }},
         Field{"unnamed", false, [&](const Node& n) { return store(script.unnamed, read_unnamed(n)); }},
         Field{"gaps", true, [&](const Node& n) { return store(script.gaps, read_gaps(n)); }}},
        3);
    if (!read) return fail(read.error());
    return script;
}

// The keys appear in the order they are assigned, since ordered_json keeps insertion order; moving
// a statement changes the written text.
nlohmann::ordered_json script_defaults_json(const ScriptDefaults& script) {
    // Made an array explicitly, because a default-constructed JSON value is null and an empty cast
    // would then be written as null, which read_cast refuses.
    auto cast = nlohmann::ordered_json::array();
    for (const CastEntry& entry : script.cast) {
        // An object from the start for the same reason: an entry with no scale set writes {} and
        // not null.
        auto query = nlohmann::ordered_json::object();
        // Testing the optional, not the number, keeps a scale of 0 in the output; only an unset
        // one is dropped.
        if (entry.query.speed_scale) query["speedScale"] = *entry.query.speed_scale;
        if (entry.query.pitch_scale) query["pitchScale"] = *entry.query.pitch_scale;
        if (entry.query.intonation_scale) query["intonationScale"] = *entry.query.intonation_scale;
        if (entry.query.volume_scale) query["volumeScale"] = *entry.query.volume_scale;
        nlohmann::ordered_json item;
        item["name"] = entry.name;
        // Unlike an unset scale, a missing speaker is written, as null, which read_speaker turns
        // back into an empty optional. Both branches are wrapped in ordered_json because the
        // conditional needs one common type.
        item["speaker"] = entry.speaker ? nlohmann::ordered_json(*entry.speaker) : nlohmann::ordered_json(nullptr);
        item["query"] = std::move(query);
        cast.push_back(std::move(item));
    }
    nlohmann::ordered_json out;
    out["cast"] = std::move(cast);
    out["unnamed"] = script.unnamed == Unnamed::narrator ? "narrator" : "previous";
    // A braced list whose elements are all pairs starting with a string becomes a JSON object, not
    // an array of arrays.
    out["gaps"] = {{"same", script.gaps.same}, {"change", script.gaps.change}, {"blank", script.gaps.blank}};
    return out;
}

}  // namespace sorumika
