#include "settings_commands.h"

#include "settings_json.h"

namespace sorumika {

CommandResult settings_get(AppState& state) {
    const auto current = state.settings.copy();
    if (!current) return CommandResult::error(kPoisonedLockText);
    return {true, settings_to_json_compact(*current)};
}

CommandResult settings_set(AppState& state, const Settings& settings) {
    auto valid = Settings::validated(settings.clone());
    if (!valid) return CommandResult::error(valid.error());
    // The file is written before memory changes, so a failed save leaves what others see.
    if (auto saved = valid->save(state.settings_path); !saved) return CommandResult::error(saved.error());
    if (!state.settings.replace(valid->clone())) return CommandResult::error(kPoisonedLockText);
    return {true, settings_to_json_compact(*valid)};
}

}  // namespace sorumika
