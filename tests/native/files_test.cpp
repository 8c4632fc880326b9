// Base64 as the file commands read page bodies, and the names the file commands derive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base64.h"
#include "file_names.h"
#include "files.h"

namespace sorumika {
namespace {

TEST(Base64, EveryByteValueAndEveryTailLengthComesBack) {
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    for (std::size_t n = 0; n <= all.size(); n += (n < 8 ? 1 : 61)) {
        const std::string bytes = all.substr(all.size() - n);
        EXPECT_EQ(base64::decode(base64::encode(bytes)), bytes) << n;
    }
}

TEST(Base64, OnlyCanonicalStandardTextDecodes) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"", ""},
        {"Zm9vYg==", "foob"},
        {"+/+/", std::string("\xFB\xFF\xBF", 3)},
        {"Zm9vYg", std::nullopt},   // padding left out
        {"Zm9vYg=", std::nullopt},  // padding cut short
        {"Zm9v===", std::nullopt},
        {"Zh==", std::nullopt},  // fill bits not zero
        {"Zm9=", std::nullopt},
        {"Zg==Zg==", std::nullopt},  // padding inside
        {"-_-_", std::nullopt},      // the URL alphabet
        {"Zm9v\n", std::nullopt},
        {" Zm9v", std::nullopt},
        {"Z===", std::nullopt},
    };
    for (const auto& [text, bytes] : cases) EXPECT_EQ(base64::decode(text), bytes) << text;
}

TEST(FileNames, LastComponentOfAChosenPath) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/home/u/原稿.txt", "原稿.txt"},
        {"/home/u/dir/", "dir"},
        {"/home/u/dir/.", "dir"},
        {"relative.txt", "relative.txt"},
        {"/", ""},
        {"/home/..", ""},
        {"/home/u/\xFF\xFEname.txt", "\xEF\xBF\xBD\xEF\xBF\xBDname.txt"},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(files::last_component(path), name) << path;
}

// The `files` argument of file_save_many: a value that is there is read before a missing one is
// named, and the first element that does not read refuses the list.
TEST(NamedBytesList, RefusesWithTheFirstValueThatDoesNotRead) {
    const auto read = [](const char* text) -> std::string {
        const auto value = strict_json::parse(text, strict_json::Positions::dropped).value();
        auto files = files::read_named_bytes_list(value);
        if (!files) return files.error();
        std::string out = "ok:";
        for (const auto& file : *files) out += file.name + "=" + std::string(file.body.bytes()) + ";";
        return out;
    };
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {R"([["a.txt","QQ=="],{"name":"b.txt","body_base64":"Qg==","extra":1}])", "ok:a.txt=A;b.txt=B;"},
        {R"([["a.txt"]])", "invalid length 1, expected struct NamedBytes with 2 elements"},
        {R"([{"body_base64":5}])", "invalid type: integer `5`, expected a string"},
        {R"([{"name":"a","body_base64":""},3])", "invalid type: integer `3`, expected struct NamedBytes"},
    };
    for (const auto& c : cases) EXPECT_EQ(read(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace sorumika
