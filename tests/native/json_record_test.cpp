/*
 * Checks which refusal is reported, and in what words, when lists of records are read from JSON
 * trees. read_pairs applies read_pair to each element of a list and folds the records or the error
 * into one string, which the tables compare. Trees parsed from text add a line and column to the
 * message; those made by page_value do not. The record readers of costs, misreads and userdict are
 * held to the same wording.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "costs.h"
#include "json_record.h"
#include "misreads.h"
#include "strict_json.h"
#include "userdict.h"
#include "page_value.h"

using namespace sorumika;
using json_record::Reader;
using strict_json::Node;

namespace {

struct Pair {
    std::string name;
    std::uint64_t small = 0;
};

// Nothing is checked between the reads: the Reader remembers the first refusal, and the Pair
// counts only if r.result accepts it later. The order of the reads therefore decides what is
// reported: with {"name":5,"small":"x"} it is the 5.
Pair read_pair(Reader& r, const Node& v) {
    // Positional lets a list stand for the record, matched in the order of these names: ["b",2]
    // gives name "b" and small 2.
    const auto f = r.fields(v, "Pair", {"name", "small"}, Reader::Positional::allowed);
    Pair p;
    p.name = r.string(f.required("name"));
    p.small = r.unsigned_int(f.required("small"), UINT8_MAX, "u8");
    return p;
}

// "ok:<names>" or the first refusal.
std::string read_pairs(const Node& node) {
    Reader r;
    const auto pairs = r.list(node, read_pair);
    auto result = r.result(pairs);
    if (!result) return result.error();
    std::string names = "ok:";
    for (const Pair& p : *result) names += p.name + "=" + std::to_string(p.small) + ";";
    return names;
}

std::string from_text(const std::string& text) {
    auto node = strict_json::parse(text);
    if (!node) return "parse: " + node.error();
    return read_pairs(*node);
}

}  // namespace

// The reader of the list records: the first refusal wins, with the place in the text when the
// tree came from one.
TEST(JsonRecord, ReaderKeepsTheFirstRefusal) {
    // A missing field is placed at the start of its record, an unknown field or a bad value at the
    // value itself: the 0 of "extra" is at column 32.
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {R"([{"name":"a","small":1},["b",2]])", "ok:a=1;b=2;"},
        {R"({"name":"a"})", "invalid type: map, expected a sequence at line 1 column 1"},
        {R"([{"name":"a"}])", "missing field `small` at line 1 column 2"},
        {R"([{"name":"a","small":1,"extra":0}])",
         "unknown field `extra`, expected one of `name`, `small` at line 1 column 32"},
        {R"([["a"]])", "invalid length 1, expected struct Pair with 2 elements at line 1 column 2"},
        {R"([{"name":"a","small":256}])", "invalid value: integer `256`, expected u8 at line 1 column 22"},
        {R"([{"name":"a","small":-1}])", "invalid value: integer `-1`, expected u8 at line 1 column 22"},
        {R"([{"name":"a","small":1.0}])", "invalid type: floating point `1.0`, expected u8 at line 1 column 22"},
        {R"([{"name":5,"small":"x"}])", "invalid type: integer `5`, expected a string at line 1 column 10"},
        {R"([{"name":"a","small":1},{"name":null,"small":1}])",
         "invalid type: null, expected a string at line 1 column 33"},
        {R"([3])", "invalid type: integer `3`, expected struct Pair at line 1 column 2"},
    };
    for (const auto& c : cases) EXPECT_EQ(from_text(c.text), c.expected) << c.text;
}

// A record argument of the page reads through the same reader, without places.
TEST(JsonRecord, PageArgumentsReadWithoutPlaces) {
    EXPECT_EQ(read_pairs(page_value(nlohmann::json::parse(R"([{"small":1}])"))), "missing field `name`");
    EXPECT_EQ(read_pairs(page_value(nlohmann::json::parse(R"([{"name":"a","small":1.5}])"))),
              "invalid type: floating point `1.5`, expected u8");

    EXPECT_EQ(costs::read_records(page_value(nlohmann::json::parse(R"([{"usd":"1"}])"))).error(), "missing field `at`");
    EXPECT_EQ(misreads::read_records(page_value(nlohmann::json("none"))).error(),
              "invalid type: string \"none\", expected a sequence");
    EXPECT_EQ(userdict::read_dicts(page_value(nlohmann::json::parse(R"([{"id":"mine","name":"x"}])"))).error(),
              "missing field `entries`");
    EXPECT_EQ(
        userdict::read_dicts(page_value(nlohmann::json::parse(R"([{"id":"mine","name":"x","entries":[{"note":1}]}])")))
            .error(),
        "unknown field `note`, expected one of `surface`, `candidates`, `fixed`");
}
