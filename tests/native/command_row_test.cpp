/*
 * Checks how a command row turns a page's JSON arguments into a call of a plain function, and how
 * the function's result becomes the JSON text sent back. Small bodies are bound to an environment
 * of two parts, then called with arguments built as JSON literals. A counter in that environment
 * shows whether a body ran at all. The last test skips the rows and feeds results straight to the
 * conversion, covering values, errors and raw bytes.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "command_row.h"
#include "page_value.h"

using namespace sorumika;
using namespace sorumika::command_row;
using nlohmann::json;

namespace {

struct Counter {
    int calls = 0;
};
struct Label {
    std::string text = "label";
};
struct TestEnv {
    Counter counter;
    Label label;
};
// Ties references, not copies, so a body that changes its part changes the environment the test
// later inspects. The whole environment is not among the parts; a body may still ask for it, as
// `whole` does.
auto env_parts(TestEnv& env) {
    return std::tie(env.counter, env.label);
}

// Accepts exactly one digit by looking at the number's text: 3 has one character and gives 3,
// while 10 has two and is refused.
Result<int> read_small(const Node& v) {
    if (v.kind != strict_json::Kind::number || v.text.size() != 1 || !std::isdigit(v.text[0]))
        return fail("not a small number");
    return v.text[0] - '0';
}

// Counts its own runs, so the test can tell a refused call from one that reached the body, and
// writes an absent `b` as "none".
Result<std::string> join(Counter& counter, const std::string& a, const std::optional<std::string>& b, int n) {
    ++counter.calls;
    return a + "|" + b.value_or("none") + "|" + std::to_string(n);
}
Result<std::string> labelled(Label& label, const std::vector<std::string>& names) {
    return label.text + ":" + std::to_string(names.size());
}
Result<std::string> bare() {
    return std::string("bare");
}
Result<std::string> whole(TestEnv& env) {
    return env.label.text;
}

// An error of its own type, written as the page expects such an error.
struct Refusal {
    std::string kind;
};
ordered_json error_json(const Refusal& refusal) {
    return ordered_json{{"kind", refusal.kind}};
}

}  // namespace

TEST(CommandRow, ReadsArgumentsInRowOrderAndStopsAtTheFirstThatFails) {
    const auto command = bind<&join, TestEnv>("join", arg<std::string>("a"), arg<std::optional<std::string>>("b"),
                                              record<&read_small>("n"));
    // A null `b` reads like an absent one. With `b` wrong and `n` absent the error is about `b`,
    // so missing keys are not looked for ahead of the reading. An array instead of an object is
    // answered as if its first key were missing.
    const struct {
        json args;
        bool ok;
        std::string answer;
    } rows[] = {
        {{{"a", "x"}, {"b", "y"}, {"n", 3}}, true, R"("x|y|3")"},
        {{{"a", "x"}, {"n", 3}}, true, R"("x|none|3")"},
        {{{"a", "x"}, {"b", nullptr}, {"n", 3}}, true, R"("x|none|3")"},
        {json::object(), false, R"("command join missing required key a")"},
        {json::array(), false, R"("command join missing required key a")"},
        {{{"a", 1}}, false, R"("invalid args `a` for command `join`: invalid type: integer `1`, expected a string")"},
        {{{"a", "x"}, {"b", 2}},
         false,
         R"("invalid args `b` for command `join`: invalid type: integer `2`, expected a string")"},
        {{{"a", "x"}, {"b", 2}, {"n", 3}},
         false,
         R"("invalid args `b` for command `join`: invalid type: integer `2`, expected a string")"},
        {{{"a", "x"}}, false, R"("command join missing required key n")"},
        {{{"a", "x"}, {"n", 10}}, false, R"("invalid args `n` for command `join`: not a small number")"},
    };
    for (const auto& r : rows) {
        // A new environment for each row keeps the counter at 0 or 1, whatever the earlier rows
        // did.
        TestEnv env;
        const CommandResult result = command.call(env, page_value(r.args));
        EXPECT_EQ(result.ok, r.ok) << r.args.dump();
        EXPECT_EQ(result.json, r.answer) << r.args.dump();
        // A failed argument must leave the body unrun, not merely replace its answer.
        EXPECT_EQ(env.counter.calls, r.ok ? 1 : 0) << r.args.dump();
    }
    EXPECT_EQ(command.keys, (std::vector<const char*>{"a", "b", "n"}));
}

TEST(CommandRow, HandsTheBodyThePartOfTheEnvironmentItTakes) {
    TestEnv env;
    env.label.text = "L";
    const auto labelled_row = bind<&labelled, TestEnv>("labelled", arg<std::vector<std::string>>("names"));
    const auto bare_row = bind<&bare, TestEnv>("bare");
    const auto whole_row = bind<&whole, TestEnv>("whole");
    EXPECT_EQ(labelled_row.call(env, page_value({{"names", {"a", "b"}}})).json, R"("L:2")");
    EXPECT_EQ(bare_row.call(env, page_value(json::object())).json, R"("bare")");
    EXPECT_EQ(whole_row.call(env, page_value(json::object())).json, R"("L")");
}

TEST(CommandResultFrom, WritesTheBodysValueOrErrorAsThePageReadsIt) {
    // Key order and spacing are part of the expected text: the record keeps z before a, and the
    // ready-made JSON text keeps its space after the comma. Errors pass through the same
    // conversion with ok false.
    const struct {
        const char* name;
        CommandResult result;
        bool ok;
        std::string json;
    } rows[] = {
        {"a step that worked", CommandResult::from(done()), true, "null"},
        {"a text value", CommandResult::from(Result<std::string>("a \"b\"")), true, R"("a \"b\"")"},
        {"a flag", CommandResult::from(Result<bool>(false)), true, "false"},
        {"a record keeps its key order", CommandResult::from(Result<ordered_json>(ordered_json{{"z", 1}, {"a", 2}})),
         true, R"({"z":1,"a":2})"},
        {"nothing chosen", CommandResult::from(Result<std::optional<std::string>>(std::nullopt)), true, "null"},
        {"something chosen", CommandResult::from(Result<std::optional<std::string>>("f")), true, R"("f")"},
        {"a JSON text as written", CommandResult::from(Result<Answer>(Answer::json_text(R"({"b":1, "a":2})"))), true,
         R"({"b":1, "a":2})"},
        {"an error text", CommandResult::from(Result<bool>(fail("だめ"))), false, R"("だめ")"},
        {"an error text of a step", CommandResult::from(Result<void>(fail("x"))), false, R"("x")"},
        {"an error of its own type", CommandResult::from(Result<bool, Refusal>(fail(Refusal{"forbidden"}))), false,
         R"({"kind":"forbidden"})"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.result.ok, row.ok) << row.name;
        EXPECT_EQ(row.result.json, row.json) << row.name;
        EXPECT_EQ(row.result.bytes, nullptr) << row.name;
    }
    // The explicit length is needed because the first byte is NUL, which would otherwise end the
    // literal as an empty string.
    const std::string two_bytes("\x00\xff", 2);
    const CommandResult bytes = CommandResult::from(Result<Answer>(Answer::raw(two_bytes)));
    ASSERT_TRUE(bytes.ok && bytes.bytes);
    EXPECT_EQ(*bytes.bytes, two_bytes);
    // As text the bytes travel in base64 inside a JSON string: 00 FF becomes AP8=.
    EXPECT_EQ(bytes.text(), R"("AP8=")");
}
