/*
 * Appends the identifier to GLib's base folder, which GLib caches after first use.
 */
#include "shell/config_dir.h"

#include <glib.h>

#include "app_info.h"

namespace sorumika::shell {

std::filesystem::path config_dir() {
    return std::filesystem::path(g_get_user_config_dir()) / app_info::kIdentifier;
}

}  // namespace sorumika::shell
