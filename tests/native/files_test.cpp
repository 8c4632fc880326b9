// Base64 as the file commands read page bodies, and the names the file commands derive.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "app_state.h"
#include "base64.h"
#include "file_names.h"
#include "files.h"
#include "temp_folder.h"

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

// An open dialog that chooses the given files in turn.
class ChosenFiles : public shell::Dialogs {
  public:
    explicit ChosenFiles(std::vector<std::string> paths) : paths_(std::move(paths)) {}
    shell::DialogChoice pick_folder(const std::string&) override { return shell::DialogChoice::cancel(); }
    shell::DialogChoice open_file(const std::string&, const std::vector<shell::FileFilter>&) override {
        if (next_ >= paths_.size()) return shell::DialogChoice::cancel();
        return shell::DialogChoice::chosen(paths_[next_++]);
    }
    shell::DialogChoice save_file(const std::string&, const std::string&,
                                  const std::vector<shell::FileFilter>&) override {
        return shell::DialogChoice::cancel();
    }

  private:
    std::vector<std::string> paths_;
    std::size_t next_ = 0;
};

void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// One gzip stream inflated by zlib (its CRC-32 and length checked), or "not gzip". The stream's
// own round trip is checked against Python's zlib in gzip_test.cpp.
std::string gunzip(const std::string& compressed) {
    z_stream z{};
    if (inflateInit2(&z, 15 + 16) != Z_OK) return "not gzip";
    std::string out(64 * 1024, '\0');
    std::size_t out_at = 0;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    z.avail_in = static_cast<uInt>(compressed.size());
    int status = Z_OK;
    while (status == Z_OK) {
        if (out_at == out.size()) out.resize(out.size() * 2);
        z.next_out = reinterpret_cast<Bytef*>(out.data() + out_at);
        z.avail_out = static_cast<uInt>(out.size() - out_at);
        status = inflate(&z, Z_NO_FLUSH);
        out_at = out.size() - z.avail_out;
    }
    const bool whole = status == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    if (!whole) return "not gzip";
    out.resize(out_at);
    return out;
}

// The part at `at` as the page receives it over the JSON channel, inflated, or the error text;
// the part from the end, which is not compressed, as it came.
std::string part_at(AppState& state, const std::string& id, std::uint64_t at) {
    const CommandResult result = CommandResult::from(files::file_read_part(state, id, at));
    const auto value = nlohmann::json::parse(result.text());
    if (!result.ok) return "error: " + value.get<std::string>();
    const std::string sent = *base64::decode(value.get<std::string>());
    return sent.empty() ? sent : gunzip(sent);
}

// A project is not read whole: the open keeps it, and the parts, read in any order and each at
// most a part long, give the file; the part from the end lets it go, as does the next open.
TEST(FileParts, AProjectIsHandedOutPartByPartAndLetGo) {
    TempFolder folder("parts");
    std::string project;
    for (std::size_t i = 0; project.size() < 2 * files::kPartBytes + 5; ++i)
        project += "{\"吾輩\": " + std::to_string(i) + "}\n";
    write_file(folder.path / "novel.sorumika.json", project);
    write_file(folder.path / "note.txt", "きょう\n");
    write_file(folder.path / "small.json", "{}");
    ChosenFiles dialogs({(folder.path / "novel.sorumika.json").string(), (folder.path / "note.txt").string(),
                         (folder.path / "small.json").string()});
    AppState state;

    const auto opened = files::file_open_document(state, dialogs);
    ASSERT_TRUE(opened && *opened);
    const ordered_json& answer = **opened;
    EXPECT_EQ(answer["name"], "novel.sorumika.json");
    EXPECT_TRUE(answer["text"].is_null());
    EXPECT_EQ(answer["parts"]["size"], project.size());
    EXPECT_EQ(answer["parts"]["part_size"], files::kPartBytes);
    const std::string id = answer["parts"]["id"];

    const std::uint64_t part = files::kPartBytes;
    const std::string last = part_at(state, id, 2 * part), first = part_at(state, id, 0),
                      middle = part_at(state, id, part);
    EXPECT_EQ(first.size(), part);
    EXPECT_TRUE(first + middle + last == project);
    EXPECT_EQ(part_at(state, id, 3), project.substr(3, part));
    EXPECT_EQ(part_at(state, "parts-0", 0), "error: このファイルはもう開いていません。もう一度開いてください");

    // A manuscript comes whole and leaves the project open; the next project replaces it.
    const auto note = files::file_open_document(state, dialogs);
    ASSERT_TRUE(note && *note);
    EXPECT_EQ((**note)["text"], "きょう\n");
    EXPECT_EQ(part_at(state, id, 0).size(), part);
    const auto small = files::file_open_document(state, dialogs);
    ASSERT_TRUE(small && *small);
    EXPECT_EQ(part_at(state, id, 0), "error: このファイルはもう開いていません。もう一度開いてください");
    const std::string small_id = (**small)["parts"]["id"];
    EXPECT_EQ(part_at(state, small_id, 0), "{}");
    EXPECT_EQ(part_at(state, small_id, 2), "");
    EXPECT_EQ(part_at(state, small_id, 0), "error: このファイルはもう開いていません。もう一度開いてください");
    EXPECT_FALSE(state.part_read.copy().value().has_value());
}

}  // namespace
}  // namespace sorumika
