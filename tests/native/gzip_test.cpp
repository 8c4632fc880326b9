// The compression of a project's parts for the page, inflated again by Python's zlib in its own
// process: the stream must be one complete gzip member, its CRC-32 and length right, with
// nothing after it, and give the bytes back.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "command_output.h"
#include "file_bytes.h"
#include "gzip.h"
#include "temp_folder.h"

namespace sorumika {
namespace {

namespace fs = std::filesystem;

// Inflates `stream` (a file) as gzip into `inflated`, its trailer checked; prints whether the
// stream ended and how many bytes followed its end, or Python's error.
std::string python_inflates(const fs::path& stream, const fs::path& inflated) {
    const std::string command =
        "python3 -c \"import sys, zlib; d = zlib.decompressobj(31); "
        "out = d.decompress(open(sys.argv[1], 'rb').read()) + d.flush(); "
        "open(sys.argv[2], 'wb').write(out); print(d.eof, len(d.unused_data))\" '" +
        stream.string() + "' '" + inflated.string() + "' 2>&1";
    std::string out = run_command(command).output;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

std::string random_bytes(std::size_t n) {
    std::mt19937 random(7);
    std::string bytes(n, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    return bytes;
}

// Project-like text: a token list in the writer's layout, with Japanese surfaces.
std::string project_text(std::size_t n) {
    std::string text = "{\n  \"version\": 2,\n  \"checked\": {\n    \"tokens\": [\n";
    for (int i = 0; text.size() < n; ++i)
        text += "      {\"begin\": " + std::to_string(i * 3) + ", \"end\": " + std::to_string(i * 3 + 2) +
                ", \"surface\": \"吾輩\", \"reading\": \"ワガハイ\", \"source\": \"service\"},\n";
    text.resize(n);
    return text;
}

TEST(Gzip, PythonInflatesEveryStreamBackToItsBytes) {
    TempFolder dir("gzip");
    std::string all_values;
    for (int i = 0; i < 256; ++i) all_values += static_cast<char>(i);
    const struct {
        const char* name;
        std::string bytes;
        double at_most;  // compressed size ÷ input size
    } cases[] = {
        {"nothing", "", 0},
        {"one byte", "{", 0},
        {"every byte value", all_values, 0},
        // Incompressible: the output outgrows the buffer the compressor starts with.
        {"random, 1 MiB", random_bytes(1 << 20), 0},
        {"one byte repeated, a whole part", std::string(8 << 20, ' '), 0.01},
        {"project text, a whole part", project_text(8 << 20), 0.2},
    };
    for (const auto& c : cases) {
        const auto compressed = gzip::compress(c.bytes);
        ASSERT_TRUE(compressed) << c.name;
        if (c.at_most > 0) {
            EXPECT_LE(compressed->size(), c.bytes.size() * c.at_most) << c.name;
        }
        write_bytes(dir.path / "stream", *compressed);
        EXPECT_EQ(python_inflates(dir.path / "stream", dir.path / "inflated"), "True 0") << c.name;
        EXPECT_TRUE(read_bytes(dir.path / "inflated") == c.bytes) << c.name;
    }
}

}  // namespace
}  // namespace sorumika
