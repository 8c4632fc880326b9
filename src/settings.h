#pragma once
// PLACEHOLDER until the settings module lands: the record's fields only.
#include <optional>
#include <string>

namespace sorumika {

struct Settings {
    std::string api_url;
    std::string voicevox_url = "http://127.0.0.1:50021";
    std::string mecab_path = "/usr/bin/mecab";
    std::optional<std::string> unidic_dir;
};

}  // namespace sorumika
