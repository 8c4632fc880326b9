#pragma once
// The JSON form of the settings record: the strict text of settings.json, the parsed value of
// the `settings` argument of settings_set, the pretty text the file holds and the compact text
// the commands answer. These only convert; validation is the caller's next step.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "result.h"
#include "strict_json.h"
#include "settings.h"

namespace sorumika {

// The whole text of settings.json, object or positional form, with only white space around it.
Result<Settings> settings_from_json_text(std::string_view text);

// The `settings` argument as the IPC message carried it.
Result<Settings> settings_from_value(const strict_json::Node& value);

// All six keys in declared order, indented by two spaces, no line end after the last brace.
std::string settings_to_json_pretty(const Settings& settings);

// The same members without any white space.
std::string settings_to_json_compact(const Settings& settings);

}  // namespace sorumika
