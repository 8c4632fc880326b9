/*
 * Makes and extracts file names by string work alone, without touching the disk.
 */
#include "file_names.h"

#include <algorithm>

#include "text_units.h"

namespace sorumika::files {

std::string suggested_file_name(std::string_view name) {
    std::string replaced(name);
    for (char& c : replaced)
        if (c == '/' || c == ':' || c == '\\' || c == '\0') c = '_';
    // Trimming comes before the dots, so " .a/b" turns into ".a_b" and then "a_b".
    std::string_view safe = text::trim_white_space(replaced);
    // For "..." find_first_not_of gives npos, which min cuts to the full length; nothing is left
    // and the fallback name applies.
    safe.remove_prefix(std::min(safe.find_first_not_of('.'), safe.size()));
    return safe.empty() ? std::string("sorumika") : std::string(safe);
}

std::string last_component(const std::string& path) {
    std::string_view rest = path;
    // "a/b/" and "a/b/." both name "b".
    for (;;) {
        // A lone "/" is kept, so the loop ends and the component comes out empty.
        if (rest.ends_with('/') && rest.size() > 1) {
            rest.remove_suffix(1);
        } else if (rest.ends_with("/.")) {
            rest.remove_suffix(2);
        } else {
            break;
        }
    }
    const std::size_t slash = rest.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
    if (last.empty() || last == "." || last == "..") return "";
    return text::utf8_lossy(last);
}

}  // namespace sorumika::files
