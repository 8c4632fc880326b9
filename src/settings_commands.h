#pragma once
// The bodies of the two settings commands. The page always reads and writes the whole record.
#include "app_state.h"
#include "command_result.h"
#include "settings.h"

namespace sorumika {

// Answers the current record in its compact JSON form.
Result<Answer> settings_get(AppState& state);

// Validates the record, writes settings.json, then replaces the record in memory; answers the
// record as stored. A refused record or a failed write changes nothing.
Result<Answer> settings_set(AppState& state, const Settings& settings);

}  // namespace sorumika
