#pragma once
// The cost ledger in costs.json: one record for every action that spent AI tokens or asked the
// service's Zel tier, and once a monthly total carried over from the page's older counter.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "list_file.h"
#include "strict_json.h"

namespace sorumika::costs {

struct CostRecord {
    std::string at;
    std::string kind;  // "check", "synth", "range", "proofread" or "carried"
    std::string file;
    std::string mode;
    std::uint32_t claude_calls = 0;
    std::uint64_t input_tokens = 0;
    std::uint64_t cache_read_tokens = 0;  // part of input_tokens
    std::uint64_t output_tokens = 0;
    std::optional<double> usd;
    std::optional<double> estimate_usd;
    std::optional<double> estimate_max_usd;
    std::uint32_t zel_questions = 0;
};

// The list of the `records` argument, read by the record reader of the file.
Result<std::vector<CostRecord>> read_records(const strict_json::Node& v);

Result<void> validate(const std::vector<CostRecord>& records);

extern const list_file::Format<CostRecord> format;

}  // namespace sorumika::costs
