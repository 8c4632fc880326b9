// Reading the release manifest: versions, the manifest record, and the text decoding of the
// answer body.
#include <gtest/gtest.h>

#include "release.h"

namespace sorumika {
namespace {

using release::Version;

TEST(ReleaseVersion, ThreeUnsignedNumbers) {
    // Each part is an unsigned 32-bit number: 4294967295 is the largest, and one more is refused
    // rather than wrapped. Leading zeros do not count towards overflow, and a single plus sign
    // before digits is accepted. Spaces, minus signs, prefixes, suffixes and empty parts make the
    // whole text invalid.
    const std::vector<std::pair<std::string, std::optional<Version>>> cases = {
        {"0.2.0", Version{0, 2, 0}},
        {"0.10.0", Version{0, 10, 0}},
        {"01.0.0", Version{1, 0, 0}},
        {"+1.0.0", Version{1, 0, 0}},
        {"4294967295.0.0", Version{4294967295u, 0, 0}},
        {"0004294967295.0.0", Version{4294967295u, 0, 0}},
        {"4294967296.0.0", std::nullopt},
        {"1.0", std::nullopt},
        {"1.0.0.0", std::nullopt},
        {"v1.0.0", std::nullopt},
        {"1.0.0-beta", std::nullopt},
        {"1.-1.0", std::nullopt},
        {"1..0", std::nullopt},
        {"1.0.", std::nullopt},
        {"++1.0.0", std::nullopt},
        {"+.0.0", std::nullopt},
        {" 1.0.0", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(release::parse_version(text), expected) << text;
}

TEST(ReleaseManifest, ValidatesAndCutsNotes) {
    // 150 letters and 100 kana make 250 characters but 450 bytes, as each kana takes three.
    const std::string notes250 = std::string(150, 'a') + [] {
        std::string s;
        for (int i = 0; i < 100; ++i) s += "あ";
        return s;
    }();
    // What should be left: 200 characters, that is 150 letters and 50 kana. A cut at 200 bytes
    // would end inside the seventeenth kana.
    const std::string notes200 = std::string(150, 'a') + [] {
        std::string s;
        for (int i = 0; i < 50; ++i) s += "あ";
        return s;
    }();
    struct Case {
        std::string text;
        std::optional<std::string> notes;  // nullopt: the manifest is invalid
    };
    // Notes may be missing and then read as empty, but notes of another type spoil the whole
    // manifest. The date must be there, though it may be empty. A repeated key, text after the
    // object and an array in its place are refused too.
    const std::vector<Case> cases = {
        {R"({"version":"1.0.0","date":"2025-06-01","notes":"fixes"})", "fixes"},
        {R"({"version":"1.0.0","date":""})", ""},
        {R"( {"date":"2025-06-01","version":"1.0.0","extra":[1]} )", ""},
        {R"({"version":"1.0.0","date":"2025-06-01","notes":")" + notes250 + R"("})", notes200},
        {R"({"version":"1.0.0","date":"2025/06/01"})", std::nullopt},
        {R"({"version":"1.0.0","date":"2025-06-01T10"})", std::nullopt},
        {R"({"version":"1.0.0"})", std::nullopt},
        {R"({"date":"2025-06-01"})", std::nullopt},
        {R"({"version":1,"date":"2025-06-01"})", std::nullopt},
        {R"({"version":"1.0.0","date":"2025-06-01","notes":7})", std::nullopt},
        {R"({"version":"1.0","date":"2025-06-01"})", std::nullopt},
        {R"({"version":"1.0.0","date":"2025-06-01"} x)", std::nullopt},
        {R"(["1.0.0","2025-06-01"])", std::nullopt},
        {R"({"version":"0.1.0","date":"2025-06-01","version":"1.0.0"})", std::nullopt},
        {"<html>503</html>", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        // Shortened because the row with long notes would flood the trace; its first 80 bytes end
        // among the plain letters, so no character is split.
        SCOPED_TRACE(c.text.substr(0, 80));
        const auto parsed = release::parse(c.text);
        // Stops the test on a mismatch, so the expected notes are dereferenced only when there are
        // some.
        ASSERT_EQ(parsed.has_value(), c.notes.has_value());
        if (parsed) {
            EXPECT_EQ(parsed->notes, *c.notes);
        }
    }
}

TEST(ReleaseText, DecodedWithTheNamedCharset) {
    const std::string shift_jis = "\x90\x56\x82\xb5\x82\xa2";  // 新しい
    // The charset name is matched without regard to case, and the next line shows that it may
    // stand in quotes.
    EXPECT_EQ(release::decode_text("application/json; charset=Shift_JIS", shift_jis), "新しい");
    EXPECT_EQ(release::decode_text("application/json; charset=\"shift_jis\"", shift_jis), "新しい");
    EXPECT_EQ(release::decode_text("text/plain; charset=iso-8859-1", "caf\xE9"), "café");
    EXPECT_EQ(release::decode_text(std::nullopt, "新しい"), "新しい");
    // An unknown charset falls back to UTF-8, where FF can never occur and becomes the replacement
    // character.
    EXPECT_EQ(release::decode_text("application/json; charset=no-such-charset", "ok\xFF"), "ok\uFFFD");
    // C3 announces a second byte that "(" cannot be. Only C3 is replaced; the bracket is kept.
    EXPECT_EQ(release::decode_text("application/json", "a\xC3(b"), "a\uFFFD(b");
    // The text ends after the first half of a two-byte character, which gives one replacement
    // character instead of being dropped.
    EXPECT_EQ(release::decode_text("text/plain; charset=Shift_JIS", "\x90\x56\x82"), "新\uFFFD");
    // A leading byte order mark is removed, so it does not end up before the JSON.
    EXPECT_EQ(release::decode_text(std::nullopt, "\xEF\xBB\xBF{}"), "{}");
}

TEST(ReleaseRedirect, AnyHostButNeverDownToHttp) {
    auto url = [](std::string scheme, std::string host) {
        return UrlParts{std::move(scheme), std::move(host), "", "/release.json", {}};
    };
    // Only the schemes decide: another host is fine, and so is http to http, but https to http is
    // refused even on the same host.
    const struct {
        UrlParts from, to;
        bool followed;
    } cases[] = {
        {url("https", "sorumika.app"), url("https", "objects.example-cdn.net"), true},
        {url("https", "sorumika.app"), url("https", "sorumika.app"), true},
        {url("http", "sorumika.app"), url("https", "sorumika.app"), true},
        {url("http", "127.0.0.1"), url("http", "localhost"), true},
        {url("https", "sorumika.app"), url("http", "sorumika.app"), false},
        {url("https", "sorumika.app"), url("http", "objects.example-cdn.net"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(release::follow_redirect({c.from, c.to, "GET"}), c.followed)
            << c.from.scheme << " -> " << c.to.scheme << "://" << c.to.host;
}

}  // namespace
}  // namespace sorumika
