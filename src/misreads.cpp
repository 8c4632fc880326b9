/*
 * Reads, checks and writes records that each hold a sentence, the range of one word in it, a wrong
 * and a right reading, and some short fields. The format object gives these functions to the
 * list_file templates, which use read_file and validate on a file's content, and validate and
 * write_record on a list to be saved. read_records takes a bare list without the version wrapper
 * and leaves the rules to validate.
 */
#include "misreads.h"

#include "text_units.h"

namespace sorumika::misreads {
namespace {

using json_record::Reader;
using strict_json::Node;

// These limits bound the size of a saved file. Raising them means checking that the byte limit in
// `format` still lies above the largest valid list, or a saved file could be too big to load.
constexpr std::size_t kMaxRecords = 5000;
constexpr std::size_t kMaxSentence = 200;
constexpr std::size_t kMaxReading = 32;
constexpr std::size_t kMaxShortField = 32;

// The values are placed by position, so their order must follow Misread's members; swapping two
// strings such as wrong and right would still compile. A refusal does not stop the reading here:
// the callers learn of it from the reader's result.
Misread read_record(Reader& r, const Node& v) {
    const auto f = r.fields(v, "Misread",
                            {"at", "sentence", "begin", "end", "surface", "wrong", "right", "how", "mode", "depth",
                             "dictionary", "source"});
    auto string = [&r](const Node& x) { return r.string(x); };
    auto u64 = [&r](const Node& x) { return r.unsigned_int(x, UINT64_MAX, "u64"); };
    return Misread{
        string(f.required("at")),
        string(f.required("sentence")),
        u64(f.required("begin")),
        u64(f.required("end")),
        string(f.required("surface")),
        string(f.required("wrong")),
        string(f.required("right")),
        string(f.required("how")),
        string(f.required("mode")),
        static_cast<std::uint8_t>(r.unsigned_int(f.required("depth"), UINT8_MAX, "u8")),
        string(f.required("dictionary")),
        string(f.required("source")),
    };
}

Result<std::vector<Misread>> read_file(const Node& file) {
    Reader r;
    auto records = r.list(list_file::versioned_list(r, file, "FileV1", "records", 1), read_record);
    return r.result(std::move(records));
}

// The keys must stay the ones read_record asks for, or a saved file would be set aside at the next
// load.
ordered_json write_record(const Misread& r) {
    ordered_json out;
    out["at"] = r.at;
    out["sentence"] = r.sentence;
    out["begin"] = r.begin;
    out["end"] = r.end;
    out["surface"] = r.surface;
    out["wrong"] = r.wrong;
    out["right"] = r.right;
    out["how"] = r.how;
    out["mode"] = r.mode;
    out["depth"] = r.depth;
    out["dictionary"] = r.dictionary;
    out["source"] = r.source;
    return out;
}

// `i` counts from 0, so the first record is "record 0" in the messages.
Result<void> check_record(const Misread& r, std::size_t i) {
    const std::string record = "record " + std::to_string(i) + ": ";
    const std::size_t sentence_len = text::code_points(r.sentence);
    if (sentence_len < 1 || sentence_len > kMaxSentence)
        return fail(record + "the sentence must be 1 to " + std::to_string(kMaxSentence) + " characters");
    // The length limit counts characters, but begin and end count UTF-16 units. "𠮷野" is two
    // characters and three units, so the word "野" has begin 2 and end 3.
    const std::u16string sentence = text::utf16(r.sentence);
    // Must come before the comparison: compare throws when begin lies past the end, and end -
    // begin would wrap around if begin were larger.
    if (r.begin >= r.end || r.end > sentence.size()) return fail(record + "the word must be inside the sentence");
    if (sentence.compare(r.begin, r.end - r.begin, text::utf16(r.surface)) != 0)
        return fail(record + "the word does not match the sentence");
    const std::string hiragana = "readings must be hiragana (up to " + std::to_string(kMaxReading) + ")";
    if (!text::is_reading(r.right, 1, kMaxReading)) return fail(record + hiragana);
    // Unlike the right reading, the wrong one may be empty.
    if (!text::is_reading(r.wrong, 0, kMaxReading)) return fail(record + hiragana);
    for (const std::string* field : {&r.at, &r.how, &r.mode, &r.dictionary, &r.source})
        if (text::code_points(*field) > kMaxShortField) return fail(record + "a short field is too long");
    return done();
}

std::vector<Misread> none() {
    return {};
}

}  // namespace

Result<std::vector<Misread>> read_records(const Node& v) {
    Reader r;
    auto records = r.list(v, read_record);
    return r.result(std::move(records));
}

Result<void> validate(const std::vector<Misread>& records) {
    if (records.size() > kMaxRecords)
        return fail("up to " + std::to_string(kMaxRecords) + " records (" + std::to_string(records.size()) + " given)");
    // Stops at the first broken record, whose message becomes the answer for the whole list.
    for (std::size_t i = 0; i < records.size(); ++i)
        if (auto checked = check_record(records[i], i); !checked) return checked;
    return done();
}

// 5000 records of the longest fields, every character escaped, take under 20 MB.
const list_file::Format<Misread> format{"records", 1, read_file, validate, write_record, none, 64u << 20};

}  // namespace sorumika::misreads
