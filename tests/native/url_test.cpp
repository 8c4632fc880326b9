// The URL parser against the reference implementation: every input of the table is parsed by
// our parser and by Node's `new URL()`, and the parts must agree (or both must refuse).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "command_output.h"
#include "temp_folder.h"
#include "url.h"

namespace fs = std::filesystem;
using nlohmann::json;
using sorumika::parse_url;
using sorumika::TempFolder;

namespace {

const std::vector<std::string> kInputs = {
    // scheme, case and the characters the parser drops
    "http://127.0.0.1:50021",
    "http://127.0.0.1:50021/",
    "HTTP://EXAMPLE.COM/",
    "HtTpS://Api.Example.Com",
    "  http://localhost:8080  ",
    "\x01http://a/\x1f",
    "ht\ttp://a/",
    "http://a\n.com/",
    "http:\r//a",
    "https://example.com",
    "http:example.com",
    "http:/example.com",
    "http:\\\\example.com\\",
    "http:///example.com",
    "https:////a//",
    "ftp://files.example",
    "ws://a:80/",
    "wss://a:443",
    // no scheme, or none the parser can take
    "localhost:50021",
    "example.com:443",
    "127.0.0.1:50021",
    "//example.com",
    "/path",
    "",
    "1http://a",
    "mailto:someone@example.com",
    "sc:a b ?x",
    "foo://bar",
    "foo://a b/",
    "foo://a%20b/",
    "foo://[::1]:0/",
    "foo:/..//x",
    "javascript:alert(1)",
    // hosts: IPv4 shorthand, numbers that are not addresses, IPv6
    "http://127.1",
    "http://[::1.2.3.4]",
    "sc://ü/x",
    "http://a/\\b\\..\\c",
    "http://127.0.1",
    "http://0x7f.0.0.1/",
    "http://0177.0.0.1",
    "http://2130706433",
    "http://0x7F000001",
    "http://4294967295",
    "http://4294967296",
    "http://256.0.0.1",
    "http://1.2.3.4.5/",
    "http://1.2.3.4./",
    "http://1..2/",
    "http://09.1",
    "http://foo.09",
    "http://foo.0x",
    "http://0x.0x.0/",
    "http://0x100.0.0.1",
    "http://1.256",
    "http://999999999999999999999",
    "http://[::1]",
    "http://[::1]:8080/",
    "http://[0:0:0:0:0:0:0:1]/",
    "http://[1:0:0:2:0:0:0:3]/",
    "http://[::ffff:127.0.0.1]/",
    "http://[1:2:3:4:5:6:7:8]",
    "http://[1:2:3:4:5:6:7:8:9]",
    "http://[1::2::3]",
    "http://[::1",
    "http://::1]/",
    "http://[::1.2.3]/",
    "http://[fe80::1%25eth0]/",
    // host characters and percent-decoding
    "http://a b/",
    "http://a^b/",
    "http://a*b/",
    "http://%41.com",
    "http://%6c%6fcalhost:1",
    "http://a%20b/",
    "http://%ff/",
    "http://a<b",
    "http://./",
    "http://xn--/",
    "http://xn--tda.com/",
    "http://ＥＸＡＭＰＬＥ．com/",
    "http://日本.jp",
    "http://Bücher.DE",
    "http://faß.de",
    "http://１２７．０．０．１/",
    "http://",
    // ports
    "http://a:65535",
    "http://a:65536",
    "http://a:80",
    "https://a:443/",
    "http://a:443",
    "http://a:08080",
    "http://a:0/",
    "http://a:/",
    "http://a:b",
    "http://a:80:80",
    "https://localhost:443",
    // user info
    "http://user:pass@a/",
    "http://user@a",
    "http://:pass@a",
    "http://:@a/",
    "http://@a/",
    "http://@/",
    "http://a@b@c/",
    "http://u^|:p;=@a/",
    // paths, queries and fragments
    "http://a/path",
    "http://a/.",
    "http://a/..",
    "http://a/%2e",
    "http://a/b/../../..",
    "http://a//",
    "http://a/?",
    "http://a/#",
    "http://a?",
    "http://a#",
    "http://a/?x=1#y",
    "http://a/^{}`|\"<> ?x",
    "http://a/?'^",
    "http://a/#<frag> ",
    "http://a/日本",
    // file URLs
    "file:///x",
    "file://LOCALHOST/x",
    "file://a:1/",
    "file:c:\\x",
    "file://host/share",
};

// Gives our result the same keys and value types as the object kNodeScript builds, since the test
// compares the two as whole JSON objects. A key added or renamed on one side makes every input
// that both accept fail. Key order does not matter.
std::string our_parts(const std::string& input) {
    auto url = parse_url(input);
    // A refusal carries nothing but ok=false, just like the script's catch branch, so the two
    // parsers only have to agree that an input is bad, not why.
    if (!url) return json{{"ok", false}}.dump();
    return json{{"ok", true},
                {"href", url->href()},
                {"username", url->username},
                {"password", url->password},
                {"hostname", url->host.value_or("")},
                {"port", url->port ? std::to_string(*url->port) : ""},
                {"pathname", url->pathname()},
                {"search", url->query && !url->query->empty() ? "?" + *url->query : ""},
                {"hash", url->fragment && !url->fragment->empty() ? "#" + *url->fragment : ""}}
        .dump();
}

// process.argv[0] is node and argv[1] the script, so the inputs file is argv[2]. Only the URL
// constructor sits in the try, so any other failure ends the script with a non-zero status instead
// of passing as a refused input.
constexpr const char* kNodeScript = R"(
const fs = require('fs');
const inputs = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const out = inputs.map((s) => {
  let u;
  try { u = new URL(s); } catch { return { ok: false }; }
  return { ok: true, href: u.href, username: u.username, password: u.password, hostname: u.hostname,
           port: u.port, pathname: u.pathname, search: u.search, hash: u.hash };
});
process.stdout.write(JSON.stringify(out));
)";

// Zero means that the shell found node and that it exited cleanly; a missing program gives a
// non-zero status, and the test is then skipped rather than failed.
bool have_node() {
    return std::system("node --version >/dev/null 2>&1") == 0;
}

}  // namespace

// One node process handles the whole table, which saves starting it once per input.
TEST(Url, AgreesWithNodeOnEveryInputOfTheTable) {
    if (!have_node()) GTEST_SKIP() << "node is not installed";
    const TempFolder temp("url");
    const fs::path& dir = temp.path;
    // The stream is a temporary, destroyed at the end of the statement, so the file is flushed and
    // closed before node opens it. A named stream would need closing first.
    std::ofstream(dir / "inputs.json") << json(kInputs).dump();
    std::ofstream(dir / "parse.js") << kNodeScript;

    const std::string command = "node " + (dir / "parse.js").string() + " " + (dir / "inputs.json").string();
    const sorumika::CommandOutcome parsed = sorumika::run_command(command);
    // Stops here with the command's output, which tells more than the exception json::parse would
    // throw on it.
    ASSERT_EQ(parsed.status, 0) << parsed.output;

    const json node = json::parse(parsed.output);
    // Must come before the loop: operator[] on a const json array does not check its index.
    ASSERT_EQ(node.size(), kInputs.size());
    for (std::size_t i = 0; i < kInputs.size(); ++i)
        EXPECT_EQ(json::parse(our_parts(kInputs[i])), node[i]) << "input: " << json(kInputs[i]).dump();
}

// Presence of an empty query or fragment is what the settings check needs and what the
// parts above cannot show; the serialization keeps it.
TEST(Url, KeepsAnEmptyQueryOrFragmentApartFromNone) {
    // Both flags mean that the part is present, even when it is empty.
    struct Case {
        const char* input;
        bool query;
        bool fragment;
    };
    for (const Case& c : {Case{"http://a/", false, false}, Case{"http://a/?", true, false},
                          Case{"http://a/#", false, true}, Case{"http://a?#", true, true}}) {
        auto url = parse_url(c.input);
        // Ends the test on a refusal, because the lines below dereference the result.
        ASSERT_TRUE(url) << c.input;
        EXPECT_EQ(url->query.has_value(), c.query) << c.input;
        EXPECT_EQ(url->fragment.has_value(), c.fragment) << c.input;
    }
}
