#include "settings_json.h"

#include "json_record.h"
#include "strict_json.h"

namespace sorumika {
namespace {

using json_record::Field;
using json_record::Refusal;
using strict_json::Kind;
using strict_json::Node;

Refusal read_dictionary(const Node& node, Dictionary& out) {
    std::size_t index = 0;
    if (auto refusal = json_record::read_variant(node, "enum Dictionary", {"modern", "kindai_bungo"}, index))
        return refusal;
    out = index == 0 ? Dictionary::modern : Dictionary::kindai_bungo;
    return std::nullopt;
}

Refusal read_optional_string(const Node& node, std::optional<std::string>& out) {
    if (node.kind == Kind::null) {
        out.reset();
        return std::nullopt;
    }
    std::string text;
    if (auto refusal = json_record::read_string(node, text)) return refusal;
    out = std::move(text);
    return std::nullopt;
}

Refusal read_script(const Node& node, std::optional<ScriptDefaults>& out) {
    if (node.kind == Kind::null) {
        out.reset();
        return std::nullopt;
    }
    auto script = read_script_defaults(node);
    if (!script) return script.error();
    out = std::move(script).value();
    return std::nullopt;
}

Result<Settings> read_settings(const Node& node) {
    Settings settings;
    auto refusal = json_record::read_record(
        node, "struct Settings",
        {Field{"api_url", true, [&](const Node& n) { return json_record::read_string(n, settings.api_url); }},
         Field{"voicevox_url", true, [&](const Node& n) { return json_record::read_string(n, settings.voicevox_url); }},
         Field{"dictionary", false, [&](const Node& n) { return read_dictionary(n, settings.dictionary); }},
         Field{"mecab_path", false, [&](const Node& n) { return json_record::read_string(n, settings.mecab_path); }},
         Field{"unidic_dir", false, [&](const Node& n) { return read_optional_string(n, settings.unidic_dir); }},
         Field{"script", false, [&](const Node& n) { return read_script(n, settings.script); }}},
        2);
    if (refusal) return fail(*refusal);
    return settings;
}

nlohmann::ordered_json settings_json(const Settings& settings) {
    nlohmann::ordered_json out;
    out["api_url"] = settings.api_url;
    out["voicevox_url"] = settings.voicevox_url;
    out["dictionary"] = settings.dictionary == Dictionary::modern ? "modern" : "kindai_bungo";
    out["mecab_path"] = settings.mecab_path;
    out["unidic_dir"] = settings.unidic_dir ? nlohmann::ordered_json(*settings.unidic_dir) : nullptr;
    out["script"] = settings.script ? script_defaults_json(*settings.script) : nullptr;
    return out;
}

}  // namespace

Result<Settings> settings_from_json_text(std::string_view text) {
    auto tree = strict_json::parse(text);
    if (!tree) return fail(tree.error());
    return read_settings(*tree);
}

Result<Settings> settings_from_value(const nlohmann::json& value) {
    return read_settings(strict_json::from_value(value));
}

// Invalid UTF-8 cannot come out of the readers; should a caller build such a record, the
// writer still answers (with U+FFFD) rather than failing.
std::string settings_to_json_pretty(const Settings& settings) {
    return settings_json(settings).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string settings_to_json_compact(const Settings& settings) {
    return settings_json(settings).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace sorumika
