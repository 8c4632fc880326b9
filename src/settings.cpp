/*
 * Checks, loads and saves the settings record. `Settings::validated` passes the fields through
 * their checks, stops at the first failure and puts the trimmed or reduced text back into the
 * record. Loading parses the file, validates the result and also notes how much of the file was
 * usable. `load` keeps only the record; `save` keeps only that note, to decide whether the old
 * file must be moved aside first. `save` does not validate, so its record must already have come
 * out of `validated`.
 */
#include "settings.h"

#include "atomic_file.h"
#include "regular_file.h"
#include "settings_json.h"
#include "text_units.h"
#include "url.h"

namespace sorumika {
namespace fs = std::filesystem;

std::string default_mecab_path() {
    return "/usr/bin/mecab";
}

namespace {

constexpr std::size_t kMaxCastEntries = 64;
constexpr std::size_t kMaxNameLength = 16;

// Both ends are included. NaN fails both comparisons, so it counts as out of range.
bool in_range(double value, double low, double high) {
    return value >= low && value <= high;
}

// Absolute, and its last component (trailing slashes and "." skipped) is exactly "mecab".
bool names_mecab_program(std::string_view path) {
    if (path.empty() || path.front() != '/') return false;
    std::string_view last;
    std::size_t start = 0;
    // `<=` lets a trailing slash give one last empty component, which is skipped like ".". So
    // "/usr/bin/mecab/." ends with `last` at "mecab" and passes, while "/opt/mecab/bin" ends at
    // "bin" and fails. For "/" alone `last` stays empty.
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        const std::string_view component = path.substr(start, slash - start);
        if (!component.empty() && component != ".") last = component;
        start = slash + 1;
    }
    return last == "mecab";
}

bool valid_cast_name(const std::string& name) {
    // Counted in code points, not bytes: 16 kana take 48 bytes in UTF-8 and still fit.
    const std::size_t length = text::code_points(name);
    if (length < 1 || length > kMaxNameLength) return false;
    // No increment here, because `next_code_point` moves `pos` past the character it reads.
    for (std::size_t pos = 0; pos < name.size();)
        if (text::is_white_space(text::next_code_point(name, pos))) return false;
    return true;
}

bool voice_query_in_range(const VoiceQuery& query) {
    const auto ok = [](const std::optional<double>& value, double low, double high) {
        // An override without a value passes, since the engine's own value then applies.
        return !value || in_range(*value, low, high);
    };
    return ok(query.speed_scale, 0.5, 2) && ok(query.pitch_scale, -0.15, 0.15) && ok(query.intonation_scale, 0, 2) &&
           ok(query.volume_scale, 0, 2);
}

Result<void> check_script(const ScriptDefaults& script) {
    if (script.cast.size() > kMaxCastEntries)
        return fail("script: at most " + std::to_string(kMaxCastEntries) + " cast entries");
    for (const CastEntry& entry : script.cast) {
        if (!valid_cast_name(entry.name)) return fail("script: a cast name is 1 to 16 characters without spaces");
        if (!voice_query_in_range(entry.query)) return fail("script: a voice setting is out of range");
    }
    const Gaps& gaps = script.gaps;
    if (!in_range(gaps.same, 0, 5) || !in_range(gaps.change, 0, 5) || !in_range(gaps.blank, 0, 5))
        return fail("script: gaps are 0 to 5 seconds");
    return done();
}

// How much of settings.json a load could use.
enum class FileUse { missing, whole, without_script, none };

// `settings` can be used whatever `use` says: it holds the defaults for `missing` and `none`.
struct Loaded {
    Settings settings;
    FileUse use;
};

// Far above any record the page can send (paths and addresses are short).
constexpr std::size_t kMaxFileBytes = 16u << 20;

Loaded read_settings_file(const fs::path& path) {
    using regular_file::Refused;
    const auto file = regular_file::read(path, kMaxFileBytes, regular_file::Links::follow);
    if (!file) {
        // A folder that cannot be read leaves nothing to keep aside: the save reports the folder.
        const Refused why = file.error().why;
        const bool absent = why == Refused::missing || why == Refused::folder_unusable;
        // Every refusal other than those two becomes `none`, which makes the next `save` move the
        // file aside.
        return {Settings::defaults(), absent ? FileUse::missing : FileUse::none};
    }
    const std::string& text = *file;

    auto parsed = settings_from_json_text(text);  // also refuses text that is not UTF-8
    if (!parsed) return {Settings::defaults(), FileUse::none};
    // `validated` takes its argument by value, so `parsed` stays intact for the second try below.
    if (auto whole = Settings::validated(parsed.value())) return {std::move(whole).value(), FileUse::whole};
    Settings without_script = std::move(parsed).value();
    // A script with a gap of 6 seconds, for example, costs only the script; the addresses and
    // paths survive. A bad `api_url` fails both tries and gives the defaults. A script of the
    // wrong JSON shape already failed in the parse above.
    without_script.script.reset();
    if (auto rest = Settings::validated(std::move(without_script)))
        return {std::move(rest).value(), FileUse::without_script};
    return {Settings::defaults(), FileUse::none};
}

}  // namespace

Result<std::string> check_base(std::string_view text, bool require_https) {
    const auto url = parse_url(text);
    if (!url) return fail("not a URL");
    // `host` may hold no value; these comparisons are then false, and the missing host is refused
    // further down.
    const bool local = url->host == "localhost" || url->host == "127.0.0.1";
    // With `require_https`, plain http passes only for the two local names. Without it, http
    // passes for whichever host is given.
    const bool scheme_ok = url->scheme == "https" || (url->scheme == "http" && (!require_https || local));
    if (!scheme_ok) return fail("the scheme must be https");
    if (!url->host || url->host->empty() || !url->username.empty() || !url->password.empty())
        return fail("a host is required and credentials are not allowed");
    if (url->pathname() != "/" || url->query || url->fragment)
        return fail("give only scheme, host and port (no path or query)");
    // Cutting the final slash gives an address typed with or without it the same stored text, the
    // form the built-in defaults have.
    std::string base = url->href();
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

Result<Settings> Settings::validated(Settings settings) {
    auto api_url = check_base(settings.api_url, true);
    if (!api_url) return fail("api_url: " + api_url.error());
    auto voicevox_url = check_base(settings.voicevox_url, false);
    if (!voicevox_url) return fail("voicevox_url: " + voicevox_url.error());

    const std::string mecab_path(text::trim_white_space(settings.mecab_path));
    if (!names_mecab_program(mecab_path))
        return fail("mecab_path: give the absolute path of the mecab program (its name must be mecab)");

    // Stays without a value when the given text is blank, so "  " is stored as no directory rather
    // than as an empty path.
    std::optional<std::string> unidic_dir;
    if (settings.unidic_dir) {
        const std::string_view trimmed = text::trim_white_space(*settings.unidic_dir);
        if (!trimmed.empty()) {
            if (trimmed.front() != '/') return fail("unidic_dir: give an absolute path");
            unidic_dir = std::string(trimmed);
        }
    }

    if (settings.script)
        if (auto checked = check_script(*settings.script); !checked) return fail(checked.error());

    settings.api_url = std::move(api_url).value();
    settings.voicevox_url = std::move(voicevox_url).value();
    settings.mecab_path = mecab_path;
    settings.unidic_dir = std::move(unidic_dir);
    return settings;
}

Settings Settings::load(const fs::path& path) {
    return read_settings_file(path).settings;
}

Result<void> Settings::save(const fs::path& path) const {
    // A file the program could not use whole is kept beside the new one, never overwritten.
    const FileUse use = read_settings_file(path).use;
    // This goes by the file as it stands now, not as it was at `load`. If the move fails, `save`
    // returns before writing, so the old content is not replaced.
    if (use == FileUse::none || use == FileUse::without_script) {
        if (auto aside = move_aside(path, "json.broken"); !aside) return fail(aside.error());
    }
    return write_file_atomically(path, settings_to_json_pretty(*this), "json.tmp");
}

}  // namespace sorumika
