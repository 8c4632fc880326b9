#pragma once
// The one record of user settings: where the reading service and the VOICEVOX engine are,
// which analyzer decides readings, where the local MeCab and its dictionary are, and the
// script-mode defaults. Every record from the file or from the page passes `validated`, whose
// output (never its input) is what the program keeps.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "result.h"
#include "script_defaults.h"

namespace sorumika {

// What a command answers when a holder of the settings lock failed while holding it.
inline constexpr const char* kPoisonedLockText = "poisoned lock: another task failed inside";

inline constexpr const char* kDefaultApiUrl = "https://api.sorumika.app";
inline constexpr const char* kDefaultVoicevoxUrl = "http://127.0.0.1:50021";

// Which analyzer decides readings: the reading service, or the local MeCab with UniDic.
enum class Dictionary { modern, kindai_bungo };

// Where Debian installs the MeCab program.
std::string default_mecab_path();

struct Settings {
    std::string api_url = kDefaultApiUrl;
    std::string voicevox_url = kDefaultVoicevoxUrl;
    Dictionary dictionary = Dictionary::modern;
    std::string mecab_path = default_mecab_path();
    std::optional<std::string> unidic_dir;
    std::optional<ScriptDefaults> script;

    // The record used when the settings file gives no usable one; already in normalized form.
    static Settings defaults() { return Settings{}; }

    // Tests and normalizes; the first failing rule's message is the whole error.
    static Result<Settings> validated(Settings settings);

    // Reads settings.json; never fails and never changes the file.
    static Settings load(const std::filesystem::path& path);

    // Writes the record to settings.json; the error is the operating system's text.
    Result<void> save(const std::filesystem::path& path) const;

    Settings clone() const { return *this; }

    bool operator==(const Settings&) const = default;
};

// A base URL reduced to scheme, host and port, or why it is not one.
Result<std::string> check_base(std::string_view text, bool require_https);

}  // namespace sorumika
