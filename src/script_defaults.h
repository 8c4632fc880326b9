#pragma once
// The script-mode defaults the page remembers between manuscripts: the last cast, the voice for
// lines without a speaker name and the pauses between lines. The native side only reads, keeps
// and writes this record; its limits are checked with the settings.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "result.h"
#include "strict_json.h"

namespace sorumika {

// Overrides of the voice engine's audio query for one speaker; none keeps the engine's value.
struct VoiceQuery {
    std::optional<double> speed_scale;       // JSON "speedScale"
    std::optional<double> pitch_scale;       // JSON "pitchScale"
    std::optional<double> intonation_scale;  // JSON "intonationScale"
    std::optional<double> volume_scale;      // JSON "volumeScale"
    bool operator==(const VoiceQuery&) const = default;
};

struct CastEntry {
    std::string name;                      // the speaker name at the head of script lines
    std::optional<std::uint32_t> speaker;  // VOICEVOX style id; none: found from the name
    VoiceQuery query;
    bool operator==(const CastEntry&) const = default;
};

// Pauses in seconds.
struct Gaps {
    double same = 0;    // between lines of the same speaker
    double change = 0;  // between lines of different speakers
    double blank = 0;   // added once per unspoken line between two spoken ones
    bool operator==(const Gaps&) const = default;
};

// Who reads a line without a speaker name.
enum class Unnamed { narrator, previous };

struct ScriptDefaults {
    std::vector<CastEntry> cast;
    Unnamed unnamed = Unnamed::narrator;
    Gaps gaps;
    bool operator==(const ScriptDefaults&) const = default;
};

// Reads the `script` value (not null) in the object or the positional form.
Result<ScriptDefaults> read_script_defaults(const strict_json::Node& node);

// The object form, keys in declared order; VoiceQuery fields only where they hold a value.
nlohmann::ordered_json script_defaults_json(const ScriptDefaults& script);

}  // namespace sorumika
