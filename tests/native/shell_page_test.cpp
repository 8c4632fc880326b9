/*
 * Compresses two small texts with Brotli, lists them in an asset table and checks lookup, content
 * types, the content security policy and the app context against it. The table also holds a broken
 * entry and one with a wrong size, to show that bad data yields no body. The last test turns to
 * the table and script hashes built into the program instead of the ones made here.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "shell/assets.h"
#include "shell/desktop.h"
#include "shell/scheme.h"

namespace {

using sorumika::shell::EmbeddedAsset;

// `size` goes in as the capacity of `out` and comes back as the number of bytes written, so the
// buffer is cut to it afterwards.
std::vector<unsigned char> compress(const std::string& text) {
    std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
    size_t size = out.size();
    EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                                      reinterpret_cast<const uint8_t*>(text.data()), &size, out.data()));
    out.resize(size);
    return out;
}

const std::string kHtml = "<!doctype html><title>SoruMika</title><p>原稿</p>";
const std::string kScript = "console.log('読み')";
const std::vector<unsigned char> kHtmlBrotli = compress(kHtml);
const std::vector<unsigned char> kScriptBrotli = compress(kScript);
// Data that must fail to decode; the tests use it for a stylesheet and for a start page.
const std::vector<unsigned char> kBroken = {0x1b, 0xff, 0x00, 0x12};

// The entries hold raw pointers into the vectors above, so those must be defined first and stay
// unchanged. The last field is the decoded size: "/wrong-size.js" holds valid data but claims one
// byte too many, and must be refused.
const std::vector<EmbeddedAsset> kAssets = {
    {"/index.html", kHtmlBrotli.data(), kHtmlBrotli.size(), kHtml.size()},
    {"/app.js", kScriptBrotli.data(), kScriptBrotli.size(), kScript.size()},
    {"/broken.css", kBroken.data(), kBroken.size(), 10},
    {"/wrong-size.js", kScriptBrotli.data(), kScriptBrotli.size(), kScript.size() + 1},
};

TEST(PageAssets, DecodesTheEntryOfTheRequestedPath) {
    struct Case {
        const char* path;
        // nullopt means that no body may be returned, whether the path is unknown or its data is
        // bad.
        std::optional<std::string> body;
    };
    // An empty path and "/" both lead to the index page. Other paths must match exactly, with
    // their case and leading slash, so "/APP.js" and "app.js" find nothing.
    const Case cases[] = {
        {"/index.html", kHtml}, {"", kHtml},    {"/", kHtml},        {"/app.js", kScript},   {"/APP.js", {}},
        {"/missing.js", {}},    {"app.js", {}}, {"/broken.css", {}}, {"/wrong-size.js", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sorumika::shell::load_asset(kAssets, c.path), c.body) << "path " << c.path;
    }
}

TEST(PageAssets, ServesEachKindWithItsType) {
    EXPECT_EQ(sorumika::shell::mime_type_for("/index.html"), "text/html; charset=utf-8");
    EXPECT_EQ(sorumika::shell::mime_type_for("/app.js"), "text/javascript; charset=utf-8");
    EXPECT_EQ(sorumika::shell::mime_type_for("/style.css"), "text/css; charset=utf-8");
    // An extension without a type of its own falls back to plain bytes.
    EXPECT_EQ(sorumika::shell::mime_type_for("/data.bin"), "application/octet-stream");
}

TEST(PagePolicy, PutsTheScriptHashesAfterSelfAndAdmitsNoConnection) {
    // The hashes already carry their single quotes, as the policy syntax needs; they are only
    // joined with spaces after 'self'.
    const std::string_view hashes[] = {"'sha256-AAAA'", "'sha256-BBBB'"};
    EXPECT_EQ(sorumika::shell::content_security_policy(hashes),
              "default-src 'self'; img-src 'self' blob: data:; media-src 'self' blob:; style-src 'self'; "
              "script-src 'self' 'sha256-AAAA' 'sha256-BBBB'; connect-src 'self'");
}

TEST(AppContext, HoldsTheWindowAndThePolicyOfTheEmbeddedPage) {
    const std::string_view hashes[] = {"'sha256-AAAA'"};
    const auto context = sorumika::shell::make_app_context(kAssets, hashes);
    EXPECT_EQ(context.window_label, "main");
    EXPECT_EQ(context.window_title, "SoruMika");
    EXPECT_EQ(context.window_width, 1200);
    EXPECT_EQ(context.window_height, 800);
    EXPECT_EQ(context.start_page, "index.html");
    EXPECT_EQ(context.content_security_policy, sorumika::shell::content_security_policy(hashes));
}

TEST(AppContext, FailsWithoutAUsableStartPage) {
    // Entry 1 is the script, so this table has no index page at all; the table below has one that
    // cannot be decoded. Both must throw.
    const std::vector<EmbeddedAsset> without_page = {kAssets[1]};
    EXPECT_THROW(sorumika::shell::make_app_context(without_page, {}), std::runtime_error);
    const std::vector<EmbeddedAsset> broken_page = {{"/index.html", kBroken.data(), kBroken.size(), 10}};
    EXPECT_THROW(sorumika::shell::make_app_context(broken_page, {}), std::runtime_error);
}

TEST(EmbeddedPage, HoldsTheBuiltPageWithAHashForEachScript) {
    const auto assets = sorumika::shell::page_assets();
    for (const char* path : {"/index.html", "/app.js", "/part-worker.js", "/style.css"}) {
        EXPECT_TRUE(sorumika::shell::load_asset(assets, path).has_value()) << path;
    }
    // The page's script and its worker's.
    ASSERT_EQ(sorumika::shell::page_script_hashes().size(), 2u);
    for (std::string_view hash : sorumika::shell::page_script_hashes())
        EXPECT_TRUE(hash.starts_with("'sha256-")) << hash;
}

}  // namespace
