/*
 * Turns cost records into JSON and back and checks the limits a ledger must keep. One record
 * reader serves both the page's argument and the versioned file, and it settles only the JSON
 * shape and the integer ranges. Lengths, kinds, dollar amounts and the relation of the token
 * counts are left to validate. The format constant bundles the file reader, validate, the writer
 * and a function giving an empty list for the list file code.
 */
#include "costs.h"

#include <cmath>

#include "text_units.h"

namespace sorumika::costs {
namespace {

using json_record::Reader;
using strict_json::Node;

constexpr std::size_t kMaxRecords = 5000;
constexpr std::size_t kMaxFile = 128;
constexpr std::size_t kMaxShortField = 32;
constexpr double kMaxDollars = 1000000;  // exclusive
// A new kind has to be added here, or validate refuses the records that carry it.
const char* const kKinds[] = {"check", "synth", "range", "proofread", "carried"};

CostRecord read_record(Reader& r, const Node& v) {
    const auto f = r.fields(v, "CostRecord",
                            {"at", "kind", "file", "mode", "claude_calls", "input_tokens", "cache_read_tokens",
                             "output_tokens", "usd", "estimate_usd", "estimate_max_usd", "zel_questions"});
    auto string = [&r](const Node& x) { return r.string(x); };
    auto u32 = [&r](const Node& x) { return static_cast<std::uint32_t>(r.unsigned_int(x, UINT32_MAX, "u32")); };
    auto u64 = [&r](const Node& x) { return r.unsigned_int(x, UINT64_MAX, "u64"); };
    // An absent amount becomes nullopt; its range is checked later, in is_dollars.
    auto dollars = [&r, &f](const char* key) -> std::optional<double> {
        if (const Node* x = f.optional(key)) return r.number(*x);
        return std::nullopt;
    };
    // The values meet CostRecord's members by position, so this order must follow the struct; two
    // swapped strings would still compile.
    return CostRecord{
        string(f.required("at")),
        string(f.required("kind")),
        string(f.required("file")),
        string(f.required("mode")),
        u32(f.required("claude_calls")),
        u64(f.required("input_tokens")),
        u64(f.required("cache_read_tokens")),
        u64(f.required("output_tokens")),
        dollars("usd"),
        dollars("estimate_usd"),
        dollars("estimate_max_usd"),
        u32(f.required("zel_questions")),
    };
}

// Reads the same records as read_records, but from the "records" list inside a version 1 file
// object.
Result<std::vector<CostRecord>> read_file(const Node& file) {
    Reader r;
    auto records = r.list(list_file::versioned_list(r, file, "FileV1", "records", 1), read_record);
    return r.result(std::move(records));
}

// An absent amount is written as null, so the key stands in every record.
ordered_json dollars_json(const std::optional<double>& d) {
    return d ? ordered_json(*d) : ordered_json(nullptr);
}

ordered_json write_record(const CostRecord& r) {
    ordered_json out;
    out["at"] = r.at;
    out["kind"] = r.kind;
    out["file"] = r.file;
    out["mode"] = r.mode;
    out["claude_calls"] = r.claude_calls;
    out["input_tokens"] = r.input_tokens;
    out["cache_read_tokens"] = r.cache_read_tokens;
    out["output_tokens"] = r.output_tokens;
    out["usd"] = dollars_json(r.usd);
    out["estimate_usd"] = dollars_json(r.estimate_usd);
    out["estimate_max_usd"] = dollars_json(r.estimate_max_usd);
    out["zel_questions"] = r.zel_questions;
    return out;
}

// No amount passes. NaN and infinity fail isfinite; 0 and 999999.99 pass, -0.01 and 1000000 do
// not.
bool is_dollars(const std::optional<double>& d) {
    return !d || (std::isfinite(*d) && *d >= 0 && *d < kMaxDollars);
}

// Stops at the first broken rule and names the record by its zero-based index, so the third one is
// "record 2: ". Lengths count code points, not bytes: a file name of 128 three-byte characters
// passes at 384 bytes.
Result<void> check_record(const CostRecord& r, std::size_t i) {
    const std::string record = "record " + std::to_string(i) + ": ";
    if (text::code_points(r.file) > kMaxFile) return fail(record + "the file name is too long");
    for (const std::string* field : {&r.at, &r.kind, &r.mode})
        if (text::code_points(*field) > kMaxShortField) return fail(record + "a short field is too long");
    bool known = false;
    for (const char* kind : kKinds) known = known || r.kind == kind;
    if (!known) return fail(record + "unknown kind");
    if (!is_dollars(r.usd) || !is_dollars(r.estimate_usd) || !is_dollars(r.estimate_max_usd))
        return fail(record + "a cost must be a number of dollars");
    // 100 cache reads out of 100 input tokens pass, 101 do not.
    if (r.cache_read_tokens > r.input_tokens) return fail(record + "cache reads are part of the input tokens");
    return done();
}

std::vector<CostRecord> none() {
    return {};
}

}  // namespace

Result<std::vector<CostRecord>> read_records(const Node& v) {
    Reader r;
    auto records = r.list(v, read_record);
    return r.result(std::move(records));
}

Result<void> validate(const std::vector<CostRecord>& records) {
    // The count comes first, so an overlong list fails before any record is looked at; 5000 pass,
    // 5001 do not.
    if (records.size() > kMaxRecords)
        return fail("up to " + std::to_string(kMaxRecords) + " records (" + std::to_string(records.size()) + " given)");
    for (std::size_t i = 0; i < records.size(); ++i)
        if (auto checked = check_record(records[i], i); !checked) return checked;
    return done();
}

// 5000 records of the longest fields, every character escaped, take under 12 MB.
const list_file::Format<CostRecord> format{"records", 1, read_file, validate, write_record, none, 64u << 20};

}  // namespace sorumika::costs
