#include "settings_commands.h"

#include "settings_json.h"

namespace sorumika {

Result<Answer> settings_get(AppState& state) {
    const auto current = state.settings.copy();
    if (!current) return fail(kPoisonedLockText);
    return Answer::json_text(settings_to_json_compact(*current));
}

Result<Answer> settings_set(AppState& state, const Settings& settings) {
    auto valid = Settings::validated(settings.clone());
    if (!valid) return fail(valid.error());
    // The file is written before memory changes, so a failed save leaves what others see.
    if (auto saved = valid->save(state.settings_path); !saved) return fail(saved.error());
    if (!state.settings.replace(valid->clone())) return fail(kPoisonedLockText);
    return Answer::json_text(settings_to_json_compact(*valid));
}

}  // namespace sorumika
