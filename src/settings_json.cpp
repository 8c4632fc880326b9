/*
 * Converts the settings record to and from JSON. Both reading functions end in `read_settings`,
 * where a small reader for each key overwrites one field of a default record. Both writing
 * functions dump the same ordered object and differ only in white space.
 */
#include "settings_json.h"

#include "json_record.h"
#include "strict_json.h"

namespace sorumika {
namespace {

using json_record::Field;
using strict_json::Kind;
using strict_json::Node;

Result<Dictionary> read_dictionary(const Node& node) {
    auto index = json_record::read_variant(node, "enum Dictionary", {"modern", "kindai_bungo"});
    if (!index) return fail(index.error());
    // The order of the names in the list above decides this mapping. It must agree with the
    // strings written by `settings_json`, or a saved choice would read back as the other analyzer.
    return *index == 0 ? Dictionary::modern : Dictionary::kindai_bungo;
}

Result<std::optional<std::string>> read_optional_string(const Node& node) {
    // JSON null is a success that holds no value, distinct from a failure. An empty string is kept
    // as a value here.
    if (node.kind == Kind::null) return std::optional<std::string>();
    auto text = json_record::read_string(node);
    if (!text) return fail(text.error());
    return std::optional<std::string>(std::move(text).value());
}

Result<std::optional<ScriptDefaults>> read_script(const Node& node) {
    // Tested first because `read_script_defaults` does not take null.
    if (node.kind == Kind::null) return std::optional<ScriptDefaults>();
    auto script = read_script_defaults(node);
    if (!script) return fail(script.error());
    return std::optional<ScriptDefaults>(std::move(script).value());
}

Result<Settings> read_settings(const Node& node) {
    // A field whose reader does not run keeps its default from here. The readers write straight
    // into this record, so after a failure it may be half filled and only the error is returned.
    Settings settings;
    auto read = json_record::read_record(
        node, "struct Settings",
        {Field{"api_url", true, [&](const Node& n) { return store(settings.api_url, json_record::read_string(n)); }},
         Field{"voicevox_url", true,
               [&](const Node& n) { return store(settings.voicevox_url, json_record::read_string(n)); }},
         Field{"dictionary", false, [&](const Node& n) { return store(settings.dictionary, read_dictionary(n)); }},
         Field{"mecab_path", false,
               [&](const Node& n) { return store(settings.mecab_path, json_record::read_string(n)); }},
         Field{"unidic_dir", false, [&](const Node& n) { return store(settings.unidic_dir, read_optional_string(n)); }},
         Field{"script", false, [&](const Node& n) { return store(settings.script, read_script(n)); }}},
        2);
    if (!read) return fail(read.error());
    return settings;
}

nlohmann::ordered_json settings_json(const Settings& settings) {
    // `ordered_json` keeps keys in the order they are added, so the order of these lines is the
    // order in the text.
    nlohmann::ordered_json out;
    out["api_url"] = settings.api_url;
    out["voicevox_url"] = settings.voicevox_url;
    out["dictionary"] = settings.dictionary == Dictionary::modern ? "modern" : "kindai_bungo";
    out["mecab_path"] = settings.mecab_path;
    // Without a value the key is still written, as null, which `read_optional_string` turns back
    // into no value.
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

Result<Settings> settings_from_value(const Node& value) {
    return read_settings(value);
}

// Invalid UTF-8 cannot come out of the readers; should a caller build such a record, the
// writer still answers (with U+FFFD) rather than failing.
std::string settings_to_json_pretty(const Settings& settings) {
    return settings_json(settings).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string settings_to_json_compact(const Settings& settings) {
    // An indent of -1 selects the single-line form.
    return settings_json(settings).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace sorumika
