/*
 * Turns user dictionary JSON into records, checks them against fixed limits and writes them back,
 * with the pieces bundled into `format` for the shared list-file code. Reading settles only the
 * shape: one Reader is passed down through the nested lists and its result is taken once at the
 * end. The content rules sit in the validate functions, so a list that has been read is not yet
 * one that may be stored. Validation stops at the first broken rule and names the item by its
 * position, counted from zero.
 */
#include "userdict.h"

#include <set>

#include "text_units.h"

namespace sorumika::userdict {
namespace {

using json_record::Reader;
using strict_json::Node;

constexpr std::size_t kMaxDicts = 50;
constexpr std::size_t kMaxEntries = 5000;
// Counts bytes, which equal characters here because is_id admits ASCII only. The name and word
// limits count code points, so a kana counts as one although it takes three bytes.
constexpr std::size_t kMaxIdBytes = 32;
constexpr std::size_t kMaxName = 32;
constexpr std::size_t kMaxSurface = 16;
constexpr std::size_t kMaxReading = 32;
constexpr const char* kMineId = "mine";
constexpr const char* kMineName = "マイ辞書";

// Nests when a dictionary reports one of its entries: "dictionary 0: entry 3: give 2 to 8
// candidate readings".
std::string fmt_index(const char* what, std::size_t i, const std::string& rest) {
    return std::string(what) + " " + std::to_string(i) + ": " + rest;
}

// Only the word is required at this stage. An entry with both `candidates` and `fixed`, or with
// neither, still reads; check_entry is what refuses it.
UserEntry read_entry(Reader& r, const Node& v) {
    const auto f = r.fields(v, "UserEntry", {"surface", "candidates", "fixed"}, Reader::Positional::allowed);
    UserEntry e;
    e.surface = r.string(f.required("surface"));
    if (auto c = f.optional("candidates"))
        e.candidates = r.list(*c, [](Reader& reader, const Node& item) { return reader.string(item); });
    if (auto x = f.optional("fixed")) e.fixed = r.string(*x);
    return e;
}

WordDict read_dict(Reader& r, const Node& v) {
    const auto f = r.fields(v, "WordDict", {"id", "name", "entries"}, Reader::Positional::allowed);
    WordDict d;
    d.id = r.string(f.required("id"));
    d.name = r.string(f.required("name"));
    d.entries = r.list(f.required("entries"), read_entry);
    return d;
}

Result<std::vector<WordDict>> read_file(const Node& file) {
    Reader r;
    std::vector<WordDict> dicts;
    switch (list_file::version_of(r, file)) {
        case 2:
            dicts = r.list(list_file::versioned_list(r, file, "FileV2", "dicts", 2), read_dict);
            break;
        // Version 1 holds one bare list of entries. It becomes the dictionary "mine", which
        // validate_dicts insists on finding.
        case 1: {
            const Node& entries = list_file::versioned_list(r, file, "FileV1", "entries", 1);
            dicts = {WordDict{kMineId, kMineName, r.list(entries, read_entry)}};
            break;
        }
        default:
            r.refuse("unsupported version");
    }
    return r.result(std::move(dicts));
}

// An absent optional is left out instead of written as null, so a valid entry comes out with
// exactly one of the two reading keys. Keys keep the order of insertion.
ordered_json write_entry(const UserEntry& e) {
    ordered_json out;
    out["surface"] = e.surface;
    if (e.candidates) out["candidates"] = *e.candidates;
    if (e.fixed) out["fixed"] = *e.fixed;
    return out;
}

ordered_json write_dict(const WordDict& d) {
    ordered_json entries = ordered_json::array();
    for (const auto& e : d.entries) entries.push_back(write_entry(e));
    ordered_json out;
    out["id"] = d.id;
    out["name"] = d.name;
    out["entries"] = std::move(entries);
    return out;
}

// The spelled-out ranges do not depend on the locale, and they refuse the bytes of any multi-byte
// UTF-8 character.
bool is_id(const std::string& id) {
    if (id.empty() || id.size() > kMaxIdBytes) return false;
    for (char c : id) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return false;
    }
    return true;
}

// `surfaces` holds the words of the entries before this one and is filled here, so the caller must
// pass the same set for a whole dictionary. Words are compared byte for byte, without trimming.
Result<void> check_entry(const UserEntry& e, std::size_t j, std::set<std::string>& surfaces) {
    const std::size_t len = text::code_points(e.surface);
    if (len < 1 || len > kMaxSurface)
        return fail(fmt_index("entry", j, "the word must be 1 to " + std::to_string(kMaxSurface) + " characters"));
    // The two flags are equal when both are given and when neither is, so one test refuses both
    // cases.
    if (e.candidates.has_value() == e.fixed.has_value())
        return fail(fmt_index("entry", j, "give either candidates or a fixed reading"));
    const std::string up_to = " (up to " + std::to_string(kMaxReading) + ")";
    if (e.fixed && !text::is_reading(*e.fixed, 1, kMaxReading))
        return fail(fmt_index("entry", j, "the reading must be hiragana" + up_to));
    if (e.candidates) {
        const auto& c = *e.candidates;
        if (c.size() < 2 || c.size() > 8) return fail(fmt_index("entry", j, "give 2 to 8 candidate readings"));
        for (const auto& reading : c)
            if (!text::is_reading(reading, 1, kMaxReading))
                return fail(fmt_index("entry", j, "readings must be hiragana" + up_to));
        // A set drops repeats: three readings with one given twice make a set of two, and 2 != 3
        // is refused.
        if (std::set<std::string>(c.begin(), c.end()).size() != c.size())
            return fail(fmt_index("entry", j, "the same reading is given twice"));
    }
    if (!surfaces.insert(e.surface).second)
        return fail(fmt_index("entry", j, "the same word is already in the dictionary"));
    return done();
}

}  // namespace

// Takes the bare list, without the version wrapper that read_file expects, and applies none of the
// limits.
Result<std::vector<WordDict>> read_dicts(const Node& v) {
    Reader r;
    auto dicts = r.list(v, read_dict);
    return r.result(std::move(dicts));
}

Result<void> validate(const std::vector<UserEntry>& entries) {
    if (entries.size() > kMaxEntries)
        return fail("up to " + std::to_string(kMaxEntries) + " words in a dictionary (" +
                    std::to_string(entries.size()) + " given)");
    // A new set for each call, so the same word may stand in two dictionaries but not twice in
    // one.
    std::set<std::string> surfaces;
    for (std::size_t j = 0; j < entries.size(); ++j)
        if (auto checked = check_entry(entries[j], j, surfaces); !checked) return checked;
    return done();
}

Result<void> validate_dicts(const std::vector<WordDict>& dicts) {
    if (dicts.size() > kMaxDicts)
        return fail("up to " + std::to_string(kMaxDicts) + " dictionaries (" + std::to_string(dicts.size()) +
                    " given)");
    bool has_mine = false;
    for (const auto& d : dicts) has_mine = has_mine || d.id == kMineId;
    // An empty list fails here as well, since this test comes before the loop.
    if (!has_mine) return fail("the dictionary \"mine\" (your dictionary) cannot be removed");
    std::set<std::string> ids;
    std::set<std::string, std::less<>> names;
    for (std::size_t i = 0; i < dicts.size(); ++i) {
        const WordDict& d = dicts[i];
        // The insert runs only for a well-formed id. It also keeps a second "mine" out, which the
        // search above would let through.
        if (!is_id(d.id) || !ids.insert(d.id).second)
            return fail(fmt_index("dictionary", i, "the id must be unique letters, digits or _"));
        // Length and uniqueness are judged on the trimmed name, so "A" and " A " clash, while the
        // record itself keeps its spaces.
        const std::string_view name = text::trim_white_space(d.name);
        const std::size_t len = text::code_points(name);
        if (len < 1 || len > kMaxName || !names.emplace(name).second)
            return fail(fmt_index("dictionary", i,
                                  "the name must be 1 to " + std::to_string(kMaxName) + " characters and unique"));
        if (auto valid = validate(d.entries); !valid) return fail(fmt_index("dictionary", i, valid.error()));
    }
    return done();
}

std::vector<WordDict> empty() {
    return {WordDict{kMineId, kMineName, {}}};
}

// 50 dictionaries of 5000 entries, each with the longest word and eight longest readings, take
// about 270 MB.
const list_file::Format<WordDict> format{"dicts", 2, read_file, validate_dicts, write_dict, empty, 384u << 20};

}  // namespace sorumika::userdict
