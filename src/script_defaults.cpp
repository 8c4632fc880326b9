#include "script_defaults.h"

#include <charconv>

#include "json_record.h"

namespace sorumika {
namespace {

using json_record::Field;
using json_record::Refusal;
using strict_json::Kind;
using strict_json::Node;

// A speaker id is null or an integer 0..4294967295 written as digits only.
Refusal read_speaker(const Node& node, std::optional<std::uint32_t>& out) {
    if (node.kind == Kind::null) {
        out.reset();
        return std::nullopt;
    }
    if (node.kind != Kind::number) return json_record::wrong_type(node, "u32");
    const bool integer_form = node.text.find_first_of(".eE") == std::string::npos;
    if (!integer_form) return json_record::wrong_type(node, "u32");
    if (!strict_json::is_plain_unsigned(node)) return json_record::invalid_value(node, "u32");
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(node.text.data(), node.text.data() + node.text.size(), value);
    if (ec != std::errc() || end != node.text.data() + node.text.size()) return json_record::invalid_value(node, "u32");
    out = value;
    return std::nullopt;
}

Refusal read_optional_double(const Node& node, std::optional<double>& out) {
    if (node.kind == Kind::null) {
        out.reset();
        return std::nullopt;
    }
    double value = 0;
    if (auto refusal = json_record::read_double(node, value)) return refusal;
    out = value;
    return std::nullopt;
}

Refusal read_voice_query(const Node& node, VoiceQuery& query) {
    const auto field = [](std::string_view name, std::optional<double>& slot) {
        return Field{name, false, [&slot](const Node& n) { return read_optional_double(n, slot); }};
    };
    return json_record::read_record(
        node, "struct VoiceQuery",
        {field("speedScale", query.speed_scale), field("pitchScale", query.pitch_scale),
         field("intonationScale", query.intonation_scale), field("volumeScale", query.volume_scale)},
        0);
}

Refusal read_cast_entry(const Node& node, CastEntry& entry) {
    return json_record::read_record(
        node, "struct CastEntry",
        {Field{"name", true, [&](const Node& n) { return json_record::read_string(n, entry.name); }},
         Field{"speaker", false, [&](const Node& n) { return read_speaker(n, entry.speaker); }},
         Field{"query", false, [&](const Node& n) { return read_voice_query(n, entry.query); }}},
        2);
}

Refusal read_cast(const Node& node, std::vector<CastEntry>& cast) {
    if (node.kind != Kind::array) return json_record::wrong_type(node, "a sequence");
    cast.clear();
    for (const Node& item : node.items) {
        CastEntry entry;
        if (auto refusal = read_cast_entry(item, entry)) return refusal;
        cast.push_back(std::move(entry));
    }
    return std::nullopt;
}

Refusal read_gaps(const Node& node, Gaps& gaps) {
    const auto field = [](std::string_view name, double& slot) {
        return Field{name, true, [&slot](const Node& n) { return json_record::read_double(n, slot); }};
    };
    return json_record::read_record(
        node, "struct Gaps", {field("same", gaps.same), field("change", gaps.change), field("blank", gaps.blank)}, 3);
}

Refusal read_unnamed(const Node& node, Unnamed& unnamed) {
    std::size_t index = 0;
    if (auto refusal = json_record::read_variant(node, "enum Unnamed", {"narrator", "previous"}, index)) return refusal;
    unnamed = index == 0 ? Unnamed::narrator : Unnamed::previous;
    return std::nullopt;
}

}  // namespace

Result<ScriptDefaults> read_script_defaults(const Node& node) {
    ScriptDefaults script;
    auto refusal = json_record::read_record(
        node, "struct ScriptDefaults",
        {Field{"cast", true, [&](const Node& n) { return read_cast(n, script.cast); }},
         Field{"unnamed", false, [&](const Node& n) { return read_unnamed(n, script.unnamed); }},
         Field{"gaps", true, [&](const Node& n) { return read_gaps(n, script.gaps); }}},
        3);
    if (refusal) return fail(*refusal);
    return script;
}

nlohmann::ordered_json script_defaults_json(const ScriptDefaults& script) {
    auto cast = nlohmann::ordered_json::array();
    for (const CastEntry& entry : script.cast) {
        auto query = nlohmann::ordered_json::object();
        if (entry.query.speed_scale) query["speedScale"] = *entry.query.speed_scale;
        if (entry.query.pitch_scale) query["pitchScale"] = *entry.query.pitch_scale;
        if (entry.query.intonation_scale) query["intonationScale"] = *entry.query.intonation_scale;
        if (entry.query.volume_scale) query["volumeScale"] = *entry.query.volume_scale;
        nlohmann::ordered_json item;
        item["name"] = entry.name;
        item["speaker"] = entry.speaker ? nlohmann::ordered_json(*entry.speaker) : nlohmann::ordered_json(nullptr);
        item["query"] = std::move(query);
        cast.push_back(std::move(item));
    }
    nlohmann::ordered_json out;
    out["cast"] = std::move(cast);
    out["unnamed"] = script.unnamed == Unnamed::narrator ? "narrator" : "previous";
    out["gaps"] = {{"same", script.gaps.same}, {"change", script.gaps.change}, {"blank", script.gaps.blank}};
    return out;
}

}  // namespace sorumika
