// The OpenAI relay's body rules and error scrubbing, as tables, plus a bounded fuzz of both, and
// the command's own order of checks with a key store the test controls.
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "memory_store.h"
#include "input_limits.h"
#include "openai.h"
#include "stand_in.h"
#include "page_value.h"

namespace sorumika {
namespace {

using nlohmann::json;
using openai::AiKind;
using openai::AiRequest;

constexpr auto kRespond = AiKind::respond;
constexpr auto kCount = AiKind::count;
constexpr auto kCheck = AiKind::check;

// A body the page builds for a range question.
ordered_json respond_body() {
    // The object keeps its keys in the order they are set here, so every dump has the same text.
    // The table relies on that when it searches a dump for `"store":false`.
    ordered_json schema;
    schema["type"] = "object";
    // Nested braces make an object when every element is a pair that starts with a string, so this
    // is {"reading":{"type":"string"}}. The single string on the next line is no such pair and
    // becomes the array ["reading"].
    schema["properties"] = {{"reading", {{"type", "string"}}}};
    schema["required"] = {"reading"};
    schema["additionalProperties"] = false;
    ordered_json format;
    format["type"] = "json_schema";
    format["name"] = "reading";
    format["strict"] = true;
    format["schema"] = schema;
    ordered_json body;
    body["model"] = "gpt-6-luna";
    body["instructions"] = "あなたは日本語の読み上げ原稿の読みを決める校正者です。";
    body["input"] = "段落:\n【今日】は雨";
    body["text"] = {{"format", format}};
    body["store"] = false;
    // Any change to these values must stay within the rules: many rows of the table alter just one
    // key and count on the rest of the body to pass.
    body["max_output_tokens"] = 1024;
    body["reasoning"] = {{"effort", "none"}};
    return body;
}

ordered_json count_body() {
    // Takes away the three keys that a count body may not carry, which leaves model, instructions,
    // input and text. Because it starts from the respond body, a change there reaches both kinds.
    ordered_json body = respond_body();
    body.erase("store");
    body.erase("max_output_tokens");
    body.erase("reasoning");
    return body;
}

// The respond body with one top-level value replaced by raw JSON text (nullptr: removed).
std::string respond_with(const std::string& key, const char* raw) {
    // `raw` goes into the finished text and not through the JSON library, so a row can hold what
    // the library would rewrite or could not build, such as 1e3, -0 or the same key twice. A key
    // that the body lacks is appended at its end.
    ordered_json body = respond_body();
    if (!raw) {
        body.erase(key);
        return body.dump();
    }
    // The marker holds the place of the value until the body is text. The first match is the one
    // replaced, so no earlier part of the body may contain the string "@@".
    body[key] = "@@";
    std::string text = body.dump();
    // The 4 covers both @ signs and their quotes, so the raw text lands unquoted: key
    // max_output_tokens with raw 1e3 gives `"max_output_tokens":1e3`. A raw string value must
    // bring its own quotes.
    text.replace(text.find("\"@@\""), 4, raw);
    return text;
}

// The same replacement on the count body. Since that body has no store, count_with("store",
// "false") appends the key and the text ends in `,"store":false}`.
std::string count_with(const std::string& key, const char* raw) {
    ordered_json body = count_body();
    if (!raw) {
        body.erase(key);
        return body.dump();
    }
    body[key] = "@@";
    std::string text = body.dump();
    text.replace(text.find("\"@@\""), 4, raw);
    return text;
}

// One row of the table: the input for check_body and the one answer it must give.
struct BodyCase {
    const char* name;
    AiKind kind;
    // No value means the caller sent no body, while an empty string is a body with no bytes. The
    // rules tell them apart: respond answers "body is required" to the first and "body is not
    // JSON" to the second.
    std::optional<std::string> body;
    const char* error_kind;  // nullptr: passes
    // Compared only when error_kind is set; a row that passes leaves it empty.
    std::string message;
};

// Flattens an outcome to one string, such as "forbidden: store must be false", so a single
// comparison covers kind and message and a failure prints both in full.
std::string result_of(const Result<void, relay::RelayError>& checked) {
    return checked ? "passes" : checked.error().kind + ": " + checked.error().message;
}

// Must build exactly the same format as result_of, as the two strings are compared directly.
std::string expected_of(const BodyCase& c) {
    return c.error_kind ? std::string(c.error_kind) + ": " + c.message : "passes";
}

// A body of exactly `size` bytes that passes every rule: the instructions are padded.
std::string respond_body_of_size(std::size_t size) {
    // Measures the body with empty instructions, then fills the gap. Each x is one byte and needs
    // no escape in JSON, so the dump grows by exactly the padding. `size` must be no smaller than
    // the bare body, because the subtraction is unsigned.
    ordered_json body = respond_body();
    body["instructions"] = "";
    const std::size_t bare = body.dump().size();
    body["instructions"] = std::string(size - bare, 'x');
    return body.dump();
}

// Most rows break one rule, while rows with two faults pin which rule answers first. A text of
// 1,000,001 opening braces is not JSON either, yet it must be refused for its size; a key outside
// the list wins over a bad model, and a bad model over a bad store.
std::vector<BodyCase> body_cases() {
    const char* bad = "bad_request";
    const char* forbidden = "forbidden";
    // Several faults share each of these texts. For example, the tokens message answers 0, 8193,
    // 100.5, a string and a missing key alike, so the row's name is what tells those cases apart
    // in a failure.
    const std::string strict = "the answer must be strict JSON";
    const std::string tokens = "max_output_tokens is out of range";
    const std::string reasoning = "reasoning is out of range";
    const std::string model = "this model is not allowed";
    const std::string nested(200, '[');
    // insert(1, ...) puts a key straight after the opening brace, while the builders append new
    // keys at the end. In "keys compared as bytes", zz must be named because its first byte 0x7A
    // is below 0xC3; a comparison of signed chars would pick the other key. In "a bad model beats
    // a bad store", 13 is the length of `"store":false`.
    std::vector<BodyCase> cases = {
        {"check without body", kCheck, std::nullopt, nullptr, ""},
        {"check with a body", kCheck, "{}", bad, "check has no body"},
        {"check with an empty body", kCheck, "", bad, "check has no body"},
        {"check looks at nothing else", kCheck, "not json", bad, "check has no body"},
        {"respond without body", kRespond, std::nullopt, bad, "body is required"},
        {"count without body", kCount, std::nullopt, bad, "body is required"},
        {"respond as built", kRespond, respond_body().dump(), nullptr, ""},
        {"count as built", kCount, count_body().dump(), nullptr, ""},
        {"1,000,000 bytes are parsed", kRespond, respond_body_of_size(1'000'000), nullptr, ""},
        {"1,000,001 bytes", kRespond, respond_body_of_size(1'000'001), bad, "body too large"},
        {"size before parsing", kCount, std::string(1'000'001, '{'), bad, "body too large"},
        {"empty text", kRespond, "", bad, "body is not JSON"},
        {"cut JSON", kRespond, respond_body().dump().substr(0, 40), bad, "body is not JSON"},
        {"trailing comma", kCount, R"({"model":"gpt-6-luna",})", bad, "body is not JSON"},
        {"two JSON values", kCount, count_body().dump() + "{}", bad, "body is not JSON"},
        {"key written twice", kRespond, respond_with("store", "false,\"store\":true"), bad, "body is not JSON"},
        {"nested too deep", kRespond, nested, bad, "body is not JSON"},
        {"array", kRespond, "[]", bad, "body must be an object"},
        {"string", kCount, R"("{}")", bad, "body must be an object"},
        {"null", kRespond, "null", bad, "body must be an object"},
        {"number", kRespond, "5", bad, "body must be an object"},
        {"count with store", kCount, count_with("store", "false"), forbidden, "store is not allowed"},
        {"count with max_output_tokens", kCount, count_with("max_output_tokens", "1024"), forbidden,
         "max_output_tokens is not allowed"},
        {"count: first outside key in byte order", kCount,
         count_with("store", "false").insert(1, R"("reasoning":{"effort":"low"},)"), forbidden,
         "reasoning is not allowed"},
        {"respond: two keys outside, first in byte order", kRespond,
         respond_with("zeta", "1").insert(1, R"("tools":[],)"), forbidden, "tools is not allowed"},
        {"upper case sorts before lower case", kRespond, respond_with("Model", R"("gpt-6-luna")"), forbidden,
         "Model is not allowed"},
        {"keys compared as bytes", kRespond, respond_with("\xC3\xA9t\xC3\xA9", "1").insert(1, R"("zz":1,)"), forbidden,
         "zz is not allowed"},
        {"a key outside beats a bad model", kRespond, respond_with("model", "5").insert(1, R"("user":"x",)"), forbidden,
         "user is not allowed"},
        {"model missing", kRespond, respond_with("model", nullptr), forbidden, model},
        {"model a number", kRespond, respond_with("model", "6"), forbidden, model},
        {"model dated", kRespond, respond_with("model", R"("gpt-6-luna-2026-09-29")"), forbidden, model},
        {"model in capitals", kRespond, respond_with("model", R"("GPT-6-LUNA")"), forbidden, model},
        {"model of another maker", kCount, count_with("model", R"("claude-sonnet")"), forbidden, model},
        {"sol", kRespond, respond_with("model", R"("gpt-6.1-sol")"), nullptr, ""},
        {"astra", kCount, count_with("model", R"("gpt-6-astra")"), nullptr, ""},
        {"a bad model beats a bad store", kRespond,
         respond_with("model", "null")
             .replace(respond_with("model", "null").find("\"store\":false"), 13, "\"store\":true"),
         forbidden, model},
        {"instructions missing", kRespond, respond_with("instructions", nullptr), bad, "instructions must be a string"},
        {"instructions a list", kCount, count_with("instructions", R"(["a"])"), bad, "instructions must be a string"},
        {"input missing", kRespond, respond_with("input", nullptr), bad, "input must be a string"},
        {"input a list of messages", kCount, count_with("input", R"([{"role":"user","content":"x"}])"), bad,
         "input must be a string"},
        {"text missing", kRespond, respond_with("text", nullptr), bad, "text.format is required"},
        {"text a string", kCount, count_with("text", R"("json")"), bad, "text.format is required"},
        {"text without format", kRespond, respond_with("text", R"({"verbosity":"low"})"), bad,
         "text.format is required"},
        {"format not an object", kRespond, respond_with("text", R"({"format":"json_schema"})"), bad,
         "text.format is required"},
        {"format null", kCount, count_with("text", R"({"format":null})"), bad, "text.format is required"},
        {"format json_object", kRespond, respond_with("text", R"({"format":{"type":"json_object","strict":true}})"),
         forbidden, strict},
        {"format strict false", kCount, count_with("text", R"({"format":{"type":"json_schema","strict":false}})"),
         forbidden, strict},
        {"format strict missing", kRespond, respond_with("text", R"({"format":{"type":"json_schema"}})"), forbidden,
         strict},
        {"format strict a string", kRespond,
         respond_with("text", R"({"format":{"type":"json_schema","strict":"true"}})"), forbidden, strict},
        {"format type missing", kRespond, respond_with("text", R"({"format":{"strict":true}})"), forbidden, strict},
        {"name and schema are not examined", kRespond,
         respond_with("text", R"({"format":{"type":"json_schema","strict":true,"x":1},"verbosity":"low"})"), nullptr,
         ""},
        {"store missing", kRespond, respond_with("store", nullptr), forbidden, "store must be false"},
        {"store true", kRespond, respond_with("store", "true"), forbidden, "store must be false"},
        {"store a string", kRespond, respond_with("store", R"("false")"), forbidden, "store must be false"},
        {"store 0", kRespond, respond_with("store", "0"), forbidden, "store must be false"},
        {"store null", kRespond, respond_with("store", "null"), forbidden, "store must be false"},
        {"max_output_tokens 0", kRespond, respond_with("max_output_tokens", "0"), forbidden, tokens},
        {"max_output_tokens 8193", kRespond, respond_with("max_output_tokens", "8193"), forbidden, tokens},
        {"max_output_tokens 100.5", kRespond, respond_with("max_output_tokens", "100.5"), forbidden, tokens},
        {"max_output_tokens 1024.0", kRespond, respond_with("max_output_tokens", "1024.0"), forbidden, tokens},
        {"max_output_tokens 1e3", kRespond, respond_with("max_output_tokens", "1e3"), forbidden, tokens},
        {"max_output_tokens -1", kRespond, respond_with("max_output_tokens", "-1"), forbidden, tokens},
        {"max_output_tokens -0", kRespond, respond_with("max_output_tokens", "-0"), forbidden, tokens},
        {"max_output_tokens huge", kRespond, respond_with("max_output_tokens", "100000000000000000000000"), forbidden,
         tokens},
        {"max_output_tokens a string", kRespond, respond_with("max_output_tokens", R"("1024")"), forbidden, tokens},
        {"max_output_tokens missing", kRespond, respond_with("max_output_tokens", nullptr), forbidden, tokens},
        {"max_output_tokens 1", kRespond, respond_with("max_output_tokens", "1"), nullptr, ""},
        {"max_output_tokens 8192", kRespond, respond_with("max_output_tokens", "8192"), nullptr, ""},
        {"reasoning missing", kRespond, respond_with("reasoning", nullptr), nullptr, ""},
        {"effort low", kRespond, respond_with("reasoning", R"({"effort":"low"})"), nullptr, ""},
        {"effort medium", kRespond, respond_with("reasoning", R"({"effort":"medium"})"), nullptr, ""},
        {"reasoning empty", kRespond, respond_with("reasoning", "{}"), forbidden, reasoning},
        {"effort high", kRespond, respond_with("reasoning", R"({"effort":"high"})"), forbidden, reasoning},
        {"effort in capitals", kRespond, respond_with("reasoning", R"({"effort":"LOW"})"), forbidden, reasoning},
        {"effort null", kRespond, respond_with("reasoning", R"({"effort":null})"), forbidden, reasoning},
        {"a key beside effort", kRespond, respond_with("reasoning", R"({"effort":"low","summary":"auto"})"), forbidden,
         reasoning},
        {"reasoning null", kRespond, respond_with("reasoning", "null"), forbidden, reasoning},
        {"reasoning a string", kRespond, respond_with("reasoning", R"("low")"), forbidden, reasoning},
    };
    return cases;
}

TEST(OpenAiCheckBody, EveryRuleInItsOrder) {
    // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the trace adds
    // the row's name to the message.
    for (const BodyCase& c : body_cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(result_of(openai::check_body(c.kind, c.body)), expected_of(c));
    }
}

TEST(OpenAiCheckBody, StringFieldNamesTheKey) {
    // Key a holds a string, b a number, c a null, and d is absent. The last three must give the
    // same error, so a caller cannot tell a missing key from one of the wrong type.
    const auto object = strict_json::parse(R"({"a":"x","b":1,"c":null})");
    // The assertion has to come before the dereferences below, which need a parsed object.
    ASSERT_TRUE(object);
    EXPECT_TRUE(openai::string_field(*object, "a"));
    for (const char* key : {"b", "c", "d"}) {
        const auto checked = openai::string_field(*object, key);
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error().kind, "bad_request");
        EXPECT_EQ(checked.error().message, std::string(key) + " must be a string");
    }
}

// The bodies the page builds (written by its own tests) all pass.
TEST(OpenAiCheckBody, EveryBodyThePageBuildsPasses) {
    // Binary mode keeps the bytes as they are on disk on every platform.
    std::ifstream in(std::string(SORUMIKA_SOURCE_DIR) + "/tests/fixtures/openai-bodies.json", std::ios::binary);
    ASSERT_TRUE(in) << "the page's body fixture is missing";
    const json fixture = json::parse(in);
    // Without a minimum, an empty fixture would skip the loop and the test would pass with nothing
    // checked.
    ASSERT_GE(fixture.size(), 6u);
    for (const json& row : fixture) {
        SCOPED_TRACE(row.at("name").get<std::string>());
        // Every kind other than "count" is checked as respond, so a row of a third kind would need
        // its own branch here.
        const AiKind kind = row.at("kind") == "count" ? kCount : kRespond;
        // The body is stored as a string inside the fixture, so check_body gets the exact text
        // that was written and not a fresh dump of a parsed value.
        EXPECT_EQ(result_of(openai::check_body(kind, row.at("body").get<std::string>())), "passes");
    }
}

// Reads a file from the shared folder beside the source directory. A file that cannot be opened
// gives an empty string and no error here. The scrubbing table still notices, since its rows for
// shared files expect a type that is not null, and empty input scrubs to two nulls.
std::string shared_file(const std::string& name) {
    std::ifstream in(std::string(SORUMIKA_SOURCE_DIR) + "/../shared/peers/openai/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(OpenAiScrubError, KeepsOnlyCodeAndType) {
    const std::string nulls = R"({"error":{"code":null,"type":null}})";
    // Each pair is a peer's answer and its scrubbed form. Code and type are judged separately: a
    // numeric code 401 turns into null while the type beside it stays. Input that does not read as
    // strict JSON, such as one with a repeated key or 300 nested arrays, gives null for both.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {shared_file("error-401.json"), R"({"error":{"code":"invalid_api_key","type":"invalid_request_error"}})"},
        {shared_file("error-429-quota.json"), R"({"error":{"code":"insufficient_quota","type":"insufficient_quota"}})"},
        {shared_file("error-500.json"), R"({"error":{"code":null,"type":"server_error"}})"},
        {"Internal Server Error", nulls},
        {"", nulls},
        {"null", nulls},
        {"[]", nulls},
        {R"({"error":"bad key sk-abc"})", nulls},
        {R"({"error":{"code":401,"type":"invalid_request_error","message":"sk-abc"}})",
         R"({"error":{"code":null,"type":"invalid_request_error"}})"},
        {R"({"error":{"type":"t","code":"c","param":"p"},"more":1})", R"({"error":{"code":"c","type":"t"}})"},
        {R"({"error":{"code":["c"],"type":{"t":1}}})", nulls},
        {R"({"error":{"code":"c"},"error":{"code":"d"}})", nulls},
        {"\xFF\xFE{\"error\":{\"code\":\"c\"}}", nulls},
        {std::string(300, '[') + std::string(300, ']'), nulls},
        {R"({"error":{"code":"\u00e9\"\\","type":"x\ny"}})", R"({"error":{"code":"é\"\\","type":"x\ny"}})"},
    };
    for (const auto& [bytes, expected] : rows) {
        // Cut to 60 bytes because the nested row alone is 600 bytes long.
        SCOPED_TRACE(bytes.substr(0, 60));
        EXPECT_EQ(openai::scrub_error(bytes), expected);
    }
}

// What every scrubbed body must be, whatever came in.
void expect_scrubbed_shape(const std::string& out) {
    const json value = json::parse(out);  // throws on anything but JSON
    // A failed ASSERT returns from this helper only, so the caller wraps the call in
    // ASSERT_NO_FATAL_FAILURE to end the test as well.
    ASSERT_TRUE(value.is_object());
    ASSERT_EQ(value.size(), 1u);
    const json& inner = value.at("error");
    ASSERT_TRUE(inner.is_object());
    ASSERT_EQ(inner.size(), 2u);
    for (const char* key : {"code", "type"}) EXPECT_TRUE(inner.at(key).is_string() || inner.at(key).is_null());
    // `{"error":{` is 10 characters long, so "code" must start at index 10. The order is checked
    // on the text because the parsed json value sorts its keys and would hide it.
    EXPECT_EQ(out.find("\"code\""), 10u);  // code comes before type
}

// What every body that passes must be, read by another parser.
void expect_allowed(AiKind kind, const std::string& text) {
    // States the rules a second time without using any code from check_body, so a mistake there is
    // not repeated here. A change to the allowed keys, models, efforts or token range has to be
    // made in both places.
    const json body = json::parse(text);
    ASSERT_TRUE(body.is_object());
    const std::set<std::string> respond_keys = {"model", "instructions",      "input",    "text",
                                                "store", "max_output_tokens", "reasoning"};
    const std::set<std::string> count_keys = {"model", "instructions", "input", "text"};
    for (const auto& [key, value] : body.items())
        EXPECT_TRUE((kind == kRespond ? respond_keys : count_keys).contains(key)) << key;
    const std::set<std::string> models = {"gpt-6-luna", "gpt-6.1-sol", "gpt-6-astra"};
    // The type test comes first because get<std::string>() throws on a value that is not a string.
    EXPECT_TRUE(body.at("model").is_string() && models.contains(body.at("model").get<std::string>()));
    EXPECT_TRUE(body.at("instructions").is_string());
    EXPECT_TRUE(body.at("input").is_string());
    // at() throws when a key is missing, which also fails the test, so presence needs no check of
    // its own.
    EXPECT_EQ(body.at("text").at("format").at("type"), "json_schema");
    EXPECT_EQ(body.at("text").at("format").at("strict"), true);
    // The remaining rules concern store, max_output_tokens and reasoning, and the key check above
    // has already ruled those out for count.
    if (kind == kCount) return;
    EXPECT_EQ(body.at("store"), false);
    const json& tokens = body.at("max_output_tokens");
    // The parser marks only whole numbers without a minus sign as unsigned, so -1 and 1024.0 fail
    // before the range from 1 to 8192 is looked at.
    EXPECT_TRUE(tokens.is_number_unsigned() && tokens.get<unsigned>() >= 1 && tokens.get<unsigned>() <= 8192);
    // Reasoning may be left out, but when present it must hold effort and nothing else.
    if (body.contains("reasoning")) {
        EXPECT_EQ(body.at("reasoning").size(), 1u);
        const std::set<std::string> efforts = {"none", "low", "medium"};
        EXPECT_TRUE(efforts.contains(body.at("reasoning").at("effort").get<std::string>()));
    }
}

// Random edits of valid bodies and of error bodies: nothing crashes, every refusal is one of
// the table's, every body that passes is allowed, every scrubbed body has its one shape.
TEST(OpenAiFuzz, BodiesAndErrorsStayInsideTheRules) {
    // The fixed seed repeats the same edits on each run, so a failing round can be reproduced. The
    // standard defines the output of mt19937, and taking remainders avoids the library
    // distributions, whose results may differ between implementations.
    std::mt19937 random(20261217);
    // Three bodies that pass for their own kind and two error answers. Each edited text goes to
    // scrub_error and to check_body whatever its origin, so both also see input meant for the
    // other.
    const std::vector<std::string> seeds = {respond_body().dump(), count_body().dump(),
                                            respond_with("reasoning", nullptr), shared_file("error-401.json"),
                                            shared_file("error-429-rate.json")};
    // Inserted whole, these reach cases that single random bytes seldom would: a stray brace, a
    // value out of range such as 8193, an extra member `"x":1,` that keeps the JSON well formed,
    // or 0xC3, which alone is not valid UTF-8.
    const std::vector<std::string> pieces = {
        "\"",         "{",        "}",    "[",   "]",  ",",    ":",         "null",      "true",
        "false",      "0",        "8193", "1.5", "\\", "\xC3", "\"store\"", "\"model\"", "\"gpt-6-luna\"",
        "\"effort\"", "\"x\":1,", " "};
    // The fixed messages a round may produce. The ones for an absent body and for check are left
    // out, because each round passes a text and uses only respond and count. A new fixed message
    // in check_body must be added here.
    const std::set<std::string> messages = {"body is not JSON",
                                            "body must be an object",
                                            "this model is not allowed",
                                            "instructions must be a string",
                                            "input must be a string",
                                            "text.format is required",
                                            "the answer must be strict JSON",
                                            "store must be false",
                                            "max_output_tokens is out of range",
                                            "reasoning is out of range"};
    int passed = 0;
    int refused = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text = seeds[random() % seeds.size()];
        const int edits = 1 + static_cast<int>(random() % 4);
        // The test for empty text guards the remainder on the next line: cutting at position 0
        // leaves nothing, and a remainder by zero is undefined.
        for (int i = 0; i < edits && !text.empty(); ++i) {
            const std::size_t at = random() % text.size();
            switch (random() % 4) {
                case 0:
                    // Removes one to eight bytes; erase stops at the end of the text when fewer
                    // are left.
                    text.erase(at, 1 + random() % 8);
                    break;
                case 1:
                    text.insert(at, pieces[random() % pieces.size()]);
                    break;
                case 2:
                    // Any byte value may land here, including control characters and bytes that
                    // break UTF-8.
                    text[at] = static_cast<char>(random() % 256);
                    break;
                default:
                    // Keeps only the bytes before `at`, as an answer cut off in transit would
                    // look.
                    text.resize(at);
                    break;
            }
        }
        ASSERT_NO_FATAL_FAILURE(expect_scrubbed_shape(openai::scrub_error(text))) << text;
        // One text is tried as both kinds. A body that still has its store key can pass as respond
        // but must be refused as count.
        for (AiKind kind : {kRespond, kCount}) {
            const auto result = openai::check_body(kind, text);
            if (result) {
                ++passed;
                ASSERT_NO_FATAL_FAILURE(expect_allowed(kind, text)) << text;
                continue;
            }
            ++refused;
            const relay::RelayError& e = result.error();
            // A refused key is quoted in the message and may be any text the edits made, so this
            // group is recognised by its ending.
            const bool known = messages.contains(e.message) || e.message.ends_with(" is not allowed");
            EXPECT_TRUE(known) << e.message;
            EXPECT_TRUE(e.kind == "bad_request" || e.kind == "forbidden");
        }
    }
    // Both sides of the rules were reached.
    EXPECT_GT(passed, 100);
    EXPECT_GT(refused, 1000);
}

// ---- the command with a key store the test controls ----

class OpenAiCommandTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { openai_peer = new testing::StandIn("openai"); }
    static void TearDownTestSuite() {
        delete openai_peer;
        openai_peer = nullptr;
    }
    void SetUp() override {
        // The peer outlives each test, so it is cleared first; the tests below check exactly which
        // requests were received.
        openai_peer->clear();
        state.http_client = std::make_shared<HttpClient>();
        auto owned = std::make_unique<testing::MemoryStore>();
        // The plain pointer is taken before the move, since `owned` is null afterwards. The state
        // owns the store, so the pointer is valid only while state.ai_key_store keeps this object.
        store = owned.get();
        state.ai_key_store = std::move(owned);
        state.peers.openai_origin = openai_peer->url();
    }
    // Runs the command and converts its answer to a CommandResult, so the tests can compare the
    // JSON text along with the outcome.
    CommandResult call(AiKind kind, std::optional<std::string> body) {
        return CommandResult::from(openai::ai_request(state, AiRequest{kind, std::move(body)}));
    }

    static inline testing::StandIn* openai_peer = nullptr;
    AppState state;
    // Not owned: it points into state.ai_key_store and lets a test set the key or the failure.
    testing::MemoryStore* store = nullptr;
};

TEST_F(OpenAiCommandTest, StoreFailureThenBodyThenMissingKey) {
    struct Row {
        const char* name;
        std::optional<std::string> failure;
        std::optional<std::string> key;
        AiKind kind;
        std::optional<std::string> body;
        std::string expected;
    };
    const std::string good = respond_body().dump();
    // Each row but the last two combines faults to show the order. The first has a failing store
    // and the body [], and the store's text must win; the second has a bad model and no key, and
    // the model is named. A key stored as empty text counts as not set.
    const std::vector<Row> rows = {
        {"a failing store comes first", "keychain: the keyring is locked", std::nullopt, kRespond, "[]",
         R"({"kind":"bad_request","message":"keychain: the keyring is locked"})"},
        {"a bad body before a missing key", std::nullopt, std::nullopt, kRespond, respond_with("model", nullptr),
         R"({"kind":"forbidden","message":"this model is not allowed"})"},
        {"check with a body and no key", std::nullopt, std::nullopt, kCheck, "{}",
         R"({"kind":"bad_request","message":"check has no body"})"},
        {"no key", std::nullopt, std::nullopt, kRespond, good,
         R"({"kind":"no_ai_key","message":"the OpenAI key is not set"})"},
        {"a key stored as empty text", std::nullopt, "", kCheck, std::nullopt,
         R"({"kind":"no_ai_key","message":"the OpenAI key is not set"})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both fields are assigned for every row, so nothing carries over from the row before.
        store->failure = row.failure;
        store->value = row.key;
        const CommandResult result = call(row.kind, row.body);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.json, row.expected);
    }
    // Checked once after all rows: each refusal must come before a request goes out.
    EXPECT_TRUE(openai_peer->received().empty());
}

TEST_F(OpenAiCommandTest, RedirectIsAnsweredNotFollowed) {
    store->value = "sk-redirect-test-0123456789";
    // The location leads back to the same path with a query, so a client that followed it would
    // show up as a further request to the peer.
    openai_peer->script("GET /v1/models", {{"status", 307}, {"headers", {{"location", "/v1/models?again=1"}}}});
    openai_peer->script(
        "POST /v1/responses",
        {{"status", 302}, {"headers", {{"location", "/v1/responses/input_tokens"}}}, {"body", "moved"}});
    const CommandResult check = call(kCheck, std::nullopt);
    const CommandResult respond = call(kRespond, respond_body().dump());
    // The redirect's status is passed on as the answer, and its location does not appear in it.
    // The body of the second answer is the scripted "moved" in base64.
    EXPECT_EQ(check.text(), R"({"status":307,"content_type":null,"body_base64":"e30="})");
    EXPECT_EQ(respond.text(), R"({"status":302,"content_type":null,"body_base64":"bW92ZWQ="})");
    // One request for each call; following either redirect would raise the count.
    EXPECT_EQ(openai_peer->received().size(), 2u);
}

// The `req` argument: a body that is there is read before a missing kind is named.
TEST(OpenAiReadRequest, RefusesWithTheFirstValueThatDoesNotRead) {
    // Turns success and failure into one string so that a single column can hold both.
    // ["respond","{}"] gives "/v1/responses body:{}", and "none" stands for an absent body.
    const auto read = [](const char* text) -> std::string {
        auto request = openai::read_request(page_value(json::parse(text)));
        if (!request) return request.error();
        return std::string(openai::path_of(request->kind)) + " body:" + request->body.value_or("none");
    };
    // A request may be an object or an array of kind and body in that order. The array may leave
    // the body out, as in ["count"], but an empty array and one with three elements are refused,
    // each with its own length message.
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {R"(["count"])", "/v1/responses/input_tokens body:none"},
        {R"(["respond","{}"])", "/v1/responses body:{}"},
        {R"({"kind":"check","body":null})", "/v1/models body:none"},
        {"null", "invalid type: null, expected struct AiRequest"},
        {"[]", "invalid length 0, expected struct AiRequest with 2 elements"},
        {R"(["check",null,1])", "invalid length 3, expected fewer elements in array"},
        {R"({"body":5})", "invalid type: integer `5`, expected a string"},
        {R"([true])", "invalid type: boolean `true`, expected enum AiKind"},
    };
    for (const auto& c : cases) EXPECT_EQ(read(c.text), c.expected) << c.text;
}

// An unknown kind of any size is named by its first characters only: the error answer stays short.
TEST(OpenAiReadRequest, UnknownKindIsQuotedShort) {
    const std::string kind(10'000'000, 'x');
    auto request = openai::read_request(page_value(json{{"kind", kind}}));
    ASSERT_FALSE(request);
    // The length is asserted first so that a message quoting all 10,000,000 characters ends the
    // test here, before the comparison below would print it.
    ASSERT_LT(request.error().size(), 200u);
    // The expected text is built from the limit itself, so it follows a change to kQuotedChars;
    // the 200 above is a separate bound that a larger limit could exceed.
    EXPECT_EQ(request.error(), "unknown variant `" + std::string(input_limits::kQuotedChars, 'x') +
                                   "…`, expected one of `respond`, `count`, `check`");
}

}  // namespace
}  // namespace sorumika
