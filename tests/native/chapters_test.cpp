// The chapter folder: which names it takes, what a listing shows, writes and reads by name,
// and the join into 全体.wav, read back by Python's wave module.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "app_state.h"
#include "base64.h"
#include "chapters.h"
#include "command_output.h"
#include "file_bytes.h"
#include "step_failure.h"
#include "temp_folder.h"

namespace fs = std::filesystem;
using namespace sorumika;
using namespace sorumika::chapters;
using namespace std::string_literals;

namespace {

// Lowest byte first, as RIFF fields need: 24000 is 0x5DC0 and comes out as C0 5D 00 00. Shifting
// instead of copying memory keeps the result independent of the host's byte order.
std::string le32(std::uint32_t v) {
    std::string out;
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}
std::string le16(std::uint16_t v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

// The size field counts the body alone, while the zero byte that brings an odd body to an even
// length goes uncounted. A body of 7 bytes therefore states 7 but takes 4 + 4 + 7 + 1 = 16 bytes
// in the file.
std::string chunk(const std::string& id, const std::string& body) {
    std::string out = id + le32(static_cast<std::uint32_t>(body.size())) + body;
    if (body.size() & 1) out += '\0';
    return out;
}

// A PCM format block; `extra` bytes behind the 16 standard ones make it longer (odd if wanted).
std::string pcm_format(std::uint32_t rate, std::uint16_t bits = 16, std::size_t extra = 0) {
    // With one channel a frame is a single sample, so 16 bits give an align of 2 and a byte rate
    // of 24000 * 2 = 48000. The channel count below is fixed at 1, and this line would have to
    // change with it.
    const std::uint16_t align = bits / 8;
    return le16(1) + le16(1) + le32(rate) + le32(rate * align) + le16(align) + le16(bits) + std::string(extra, '\0');
}

// The length covers the "WAVE" tag and the chunks but not the 8 bytes of "RIFF" and the length
// itself, hence the 4.
std::string riff(const std::string& chunks) {
    return "RIFF" + le32(4 + chunks.size()) + "WAVE" + chunks;
}

// The header comes to 44 bytes: 12 for RIFF, 8 + 16 for the format block and 8 before the data.
// Tests that cut a file by byte count rely on this.
std::string wav(const std::string& data, std::uint32_t rate = 24000) {
    return riff(chunk("fmt ", pcm_format(rate)) + chunk("data", data));
}

// What Python's wave module reads from a file: "channels rate width frames hex-of-frames".
std::string python_reads(const fs::path& file) {
    // The path goes into single quotes for the shell, so it must not contain one itself. Error
    // output is merged into the result, so when Python rejects a file its message shows up in the
    // failed comparison.
    const std::string command =
        "python3 -c \"import sys, wave; w = wave.open(sys.argv[1], 'rb'); n = w.getnframes(); "
        "print(w.getnchannels(), w.getframerate(), w.getsampwidth(), n, w.readframes(n).hex())\" '" +
        file.string() + "' 2>&1";
    std::string out = run_command(command).output;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// A file of `size` bytes holding `head` at its start and holes after it.
void sparse_file(const fs::path& p, const std::string& head, std::uintmax_t size) {
    // The file has to exist before it can be resized. Growing it adds zero bytes that need no disk
    // blocks where the file system supports holes, which is what makes the gigabyte cases below
    // practical.
    write_bytes(p, head);
    fs::resize_file(p, size);
}

}  // namespace

TEST(ChapterNames, WavAndSubtitleRules) {
    // Accepted names have two or three digits, an underscore, a title that is not empty and a
    // lowercase ".wav". Two dots in a row are refused even where the second belongs to the
    // extension, as in "01_a..wav". The name with a NUL is built with its length of 10, since a
    // plain literal would end at "01_a".
    const std::vector<std::pair<std::string, bool>> wavs = {
        {"01_a.wav", true},
        {"001_第一章.wav", true},
        {"12_第 1 章 はじまり.wav", true},
        {"99_「そして」・！？.wav", true},
        {"1_a.wav", false},
        {"1000_a.wav", false},
        {"0001_a.wav", false},
        {"01a.wav", false},
        {"01_.wav", false},
        {"01_a.WAV", false},
        {"01_a.wa", false},
        {".wav", false},
        {"01_a/b.wav", false},
        {"01_a\\b.wav", false},
        {"01_a..b.wav", false},
        {"01_a..wav", false},
        {"01_a\tb.wav", false},
        {std::string("01_a\0b.wav", 10), false},
        {"01_a\x7f.wav", false},
        {"01_a\xc2\x85.wav", false},  // U+0085, a C1 control
        {"01_a\xc2\xa0.wav", true},   // U+00A0 is no control
        {"ab_a.wav", false},
    };
    for (const auto& [name, ok] : wavs) EXPECT_EQ(is_chapter_wav(name), ok) << name;
    // The whole-book name 全体.srt is no chapter subtitle here, yet write_file accepts it, so the
    // two rules must stay separate.
    const std::vector<std::pair<std::string, bool>> subtitles = {
        {"01_a.srt", true},  {"01_a.vtt", true}, {"01_.srt", false},   {"全体.srt", false},
        {"01_a.wav", false}, {"1_a.vtt", false}, {"01_a..srt", false},
    };
    for (const auto& [name, ok] : subtitles) EXPECT_EQ(is_chapter_subtitle(name), ok) << name;
}

TEST(ChapterFolder, CommandsNeedAChosenFolderAndAnUnpoisonedSlot) {
    auto state = std::make_unique<AppState>();
    // The expected texts carry their own quotes because an error is answered as a JSON string.
    const std::string none = "\"書き出し先のフォルダを選んでください\"";
    EXPECT_EQ(CommandResult::from(chapters_write(*state, "01_a.wav", ByteArg::from_base64(""))).json, none);
    EXPECT_EQ(CommandResult::from(chapters_read(*state, "01_a.wav")).text(), none);
    EXPECT_EQ(CommandResult::from(chapters_concat(*state, {"01_a.wav"})).json, none);
    // Bad Base64 is refused before the folder is looked at.
    EXPECT_EQ(CommandResult::from(chapters_write(*state, "01_a.wav", ByteArg::from_base64("Zg="))).json,
              "\"書き出すデータが壊れています\"");
    // A poisoned slot must give its own message and not pass for a folder that was never chosen.
    state->chapter_dir.poison_for_test();
    EXPECT_EQ(CommandResult::from(chapters_read(*state, "01_a.wav")).text(), "\"書き出し先を読めません\"");
}

TEST(ChapterFolder, ListingShowsOnlyRegularChapterWavsSortedByBytes) {
    const TempFolder dir("chapters");
    write_bytes(dir.path / "chapters.csv", "番号\n");
    write_bytes(dir.path / "02_b.wav", "bbbb");
    write_bytes(dir.path / "01_a.wav", "a");
    write_bytes(dir.path / "010_z.wav", "zz");
    write_bytes(dir.path / "02_b.srt", "s");
    write_bytes(dir.path / "全体.wav", "w");
    write_bytes(dir.path / "03_p.wav.part", "p");
    // These three have valid chapter names, so it is their file type that keeps them out of the
    // listing. The link is left out although it points to a regular chapter in the same folder.
    fs::create_directory(dir.path / "03_c.wav");
    fs::create_symlink(dir.path / "01_a.wav", dir.path / "04_d.wav");
    ::mkfifo((dir.path / "05_f.wav").c_str(), 0600);
    auto existing = read_existing(dir.path);
    ASSERT_TRUE(existing) << existing.error();
    // Order is by bytes, not by chapter number: "010_z" precedes "01_a" because at the third byte
    // '0' (0x30) is below '_' (0x5F). The folder is reported by its last path component, not its
    // full path.
    EXPECT_EQ(to_json(*existing).dump(),
              R"({"folder":")" + dir.path.filename().string() +
                  R"(","csv":"番号\n","files":[)"
                  R"({"name":"010_z.wav","size":2},{"name":"01_a.wav","size":1},{"name":"02_b.wav","size":4}]})");
}

TEST(ChapterFolder, ListingFailures) {
    const TempFolder dir("chapters");
    write_bytes(dir.path / "01_a.wav", "a");
    EXPECT_EQ(read_existing(dir.path).error(),
              "このフォルダには chapters.csv がありません（章を書き出したフォルダを選んでください）");
    // One byte over the limit; the shrink to exactly 1'000'000 below must then be accepted, which
    // fixes the limit as inclusive.
    sparse_file(dir.path / "chapters.csv", "", 1'000'001);
    EXPECT_EQ(read_existing(dir.path).error(), "chapters.csv が大きすぎます");
    fs::resize_file(dir.path / "chapters.csv", 1'000'000);
    EXPECT_TRUE(read_existing(dir.path));  // zero bytes are UTF-8
    // 0xFF occurs nowhere in valid UTF-8, so this small file fails on its content and not on its
    // size.
    write_bytes(dir.path / "chapters.csv", "\xff\xfe");
    EXPECT_EQ(read_existing(dir.path).error(), "chapters.csv を読めません");
    // A link to a file outside the folder is not read through: it counts as no index.
    const TempFolder outside("outside");
    write_bytes(outside.path / "secret.csv", "番号\n");
    // The old index has to go first, because a link cannot be created under a name that is taken.
    fs::remove(dir.path / "chapters.csv");
    fs::create_symlink(outside.path / "secret.csv", dir.path / "chapters.csv");
    EXPECT_EQ(read_existing(dir.path).error(),
              "このフォルダには chapters.csv がありません（章を書き出したフォルダを選んでください）");
}

TEST(ChapterFolder, WritesOnlyChapterNamesAndNeverThroughALink) {
    const TempFolder dir("chapters");
    // The chapter folder sits one level down so that a write to "../01_a.wav" would land in the
    // test's own folder, where the check after the refusals looks for it.
    const fs::path folder = dir.path / "章";
    fs::create_directory(folder);
    write_bytes(dir.path / "outside", "keep");
    for (const std::string name : {"01_a.wav", "01_a.srt", "全体.srt", "全体.vtt", "chapters.csv", "chapters.txt"}) {
        // Each file's content includes its own name, so a write that reached the wrong file would
        // be noticed.
        EXPECT_EQ(failure_of(write_file(folder, name, "x" + name)), std::nullopt) << name;
        EXPECT_EQ(read_bytes(folder / name), "x" + name);
    }
    // The joined 全体.wav is refused here although the subtitles of the same name are accepted: that
    // file comes from concat, not from a write by name.
    for (const std::string name : {"全体.wav", "notes.txt", "../01_a.wav", "01_a.wav.part", "01_.srt"})
        EXPECT_EQ(failure_of(write_file(folder, name, "x")), "この名前には書けません") << name;
    EXPECT_FALSE(fs::exists(dir.path / "01_a.wav"));

    // A planted ".part" link is replaced, not written through; the file itself is replaced
    // even when it is a link.
    fs::create_symlink(dir.path / "outside", folder / "02_b.wav.part");
    fs::create_symlink(dir.path / "outside", folder / "03_c.wav");
    EXPECT_EQ(failure_of(write_file(folder, "02_b.wav", "new")), std::nullopt);
    EXPECT_EQ(failure_of(write_file(folder, "03_c.wav", "new")), std::nullopt);
    // Both links point at this file, so its unchanged text shows that neither write went through a
    // link.
    EXPECT_EQ(read_bytes(dir.path / "outside"), "keep");
    EXPECT_EQ(read_bytes(folder / "02_b.wav"), "new");
    EXPECT_FALSE(fs::is_symlink(folder / "03_c.wav"));
    // exists() follows links and the target is still there, so a planted link left behind would
    // also be caught.
    EXPECT_FALSE(fs::exists(folder / "02_b.wav.part"));
}

TEST(ChapterFolder, ReadsByNameWithinTheLimits) {
    const TempFolder dir("chapters");
    write_bytes(dir.path / "01_a.wav", "audio");
    write_bytes(dir.path / "01_a.vtt", "WEBVTT");
    write_bytes(dir.path / "chapters.csv", "x");
    write_bytes(dir.path / "outside.wav", "secret");
    fs::create_symlink(dir.path / "outside.wav", dir.path / "02_b.wav");
    fs::create_directory(dir.path / "03_c.wav");
    // The extension picks the wording, audio or subtitle. A directory counts as unreadable here,
    // whereas concat reports one as missing.
    const std::vector<std::pair<std::string, std::string>> failures = {
        {"chapters.csv", "この名前は読めません"}, {"全体.wav", "この名前は読めません"},
        {"09_x.wav", "章の音声がありません"},     {"09_x.srt", "章の字幕がありません"},
        {"02_b.wav", "章の音声がありません"},  // a link counts as missing
        {"03_c.wav", "章の音声を読めません"},
    };
    for (const auto& [name, text] : failures) EXPECT_EQ(read_file(dir.path, name).error(), text) << name;
    EXPECT_EQ(*read_file(dir.path, "01_a.wav"), "audio");
    EXPECT_EQ(*read_file(dir.path, "01_a.vtt"), "WEBVTT");

    // Subtitles may hold up to 16 MiB, 16'777'216 bytes, inclusive. The same file is tried one
    // byte over and then cut to the limit.
    sparse_file(dir.path / "04_s.srt", "1", 16'777'217);
    EXPECT_EQ(read_file(dir.path, "04_s.srt").error(), "章の字幕が大きすぎます");
    fs::resize_file(dir.path / "04_s.srt", 16'777'216);
    EXPECT_EQ(read_file(dir.path, "04_s.srt")->size(), 16'777'216u);
    // Audio has its own, larger limit of 1'000'000'000 bytes, also inclusive. The accepted read
    // returns the whole content as one value, so this test needs about a gigabyte of memory.
    sparse_file(dir.path / "05_big.wav", "RIFF", 1'000'000'001);
    EXPECT_EQ(read_file(dir.path, "05_big.wav").error(), "章の音声が大きすぎます（章を分けてください）");
    fs::resize_file(dir.path / "05_big.wav", 1'000'000'000);
    auto big = read_file(dir.path, "05_big.wav");
    ASSERT_TRUE(big) << big.error();
    EXPECT_EQ(big->size(), 1'000'000'000u);
    EXPECT_EQ(big->substr(0, 4), "RIFF");
}

TEST(ChapterJoin, KeepsTheGivenOrderAndReadsBackInPython) {
    const TempFolder dir("chapters");
    // The s suffix keeps the zero bytes: without it the literal would convert as a C string and
    // end after "\x01".
    write_bytes(dir.path / "01_a.wav", wav("\x01\x00\x02\x00"s));
    write_bytes(dir.path / "02_b.wav", wav("\x03\x00"s));
    // The list is neither sorted nor rid of repeats. 02, 01, 02 gives 0300, then 0100 0200, then
    // 0300: four frames of two bytes.
    ASSERT_EQ(failure_of(concat(dir.path, {"02_b.wav", "01_a.wav", "02_b.wav"})), std::nullopt);
    EXPECT_EQ(python_reads(dir.path / "全体.wav"), "1 24000 2 4 0300010002000300");
    EXPECT_FALSE(fs::exists(dir.path / "全体.wav.part"));
    // One chapter: its format block and data in two chunks.
    ASSERT_EQ(failure_of(concat(dir.path, {"01_a.wav"})), std::nullopt);
    // The result equals the input byte for byte, and it has fully replaced the longer join made
    // just before.
    EXPECT_EQ(read_bytes(dir.path / "全体.wav"), wav("\x01\x00\x02\x00"s));
}

TEST(ChapterJoin, WalksPastOtherAndOddChunksAndPadsOddOutput) {
    const TempFolder dir("chapters");
    // LIST before fmt, an odd chunk between fmt and data, 8-bit audio of odd length.
    const std::string format8 = pcm_format(8000, 8);
    // With LIST in front, the format block starts at byte 12 + 16 = 28 instead of 12, so a reader
    // using fixed offsets would fail. Missing a pad byte would likewise put the walk one byte off
    // at the next chunk.
    write_bytes(dir.path / "01_a.wav", riff(chunk("LIST", "INFOabc") + chunk("fmt ", format8) + chunk("junk", "x") +
                                            chunk("data", "\x10\x20\x30")));
    write_bytes(dir.path / "02_b.wav", riff(chunk("fmt ", format8) + chunk("data", "\x40\x50")));
    ASSERT_EQ(failure_of(concat(dir.path, {"01_a.wav", "02_b.wav"})), std::nullopt);
    // Three plus two one-byte frames make 5. The pad byte after the first chapter's data must not
    // slip in between 30 and 40.
    EXPECT_EQ(python_reads(dir.path / "全体.wav"), "1 8000 1 5 1020304050");
    const std::string out = read_bytes(dir.path / "全体.wav");
    // LIST and junk are not carried over. The file is 12 + 24 + 8 + 5 + 1 = 50 bytes, the last
    // being the pad.
    EXPECT_EQ(out, riff(chunk("fmt ", format8) + chunk("data", "\x10\x20\x30\x40\x50")));
    EXPECT_EQ(out.size() % 2, 0u);

    // A format block of odd length (a PCM block with one extra byte) gets its pad byte too.
    const std::string odd_format = pcm_format(16000, 16, 1);
    write_bytes(dir.path / "03_c.wav", riff(chunk("fmt ", odd_format) + chunk("data", "\x01\x02")));
    ASSERT_EQ(failure_of(concat(dir.path, {"03_c.wav", "03_c.wav"})), std::nullopt);
    // The 17-byte format block is copied whole, extra byte included, rather than rebuilt from its
    // standard fields.
    EXPECT_EQ(read_bytes(dir.path / "全体.wav"), riff(chunk("fmt ", odd_format) + chunk("data", "\x01\x02\x01\x02")));
    EXPECT_EQ(python_reads(dir.path / "全体.wav"), "1 16000 2 2 01020102");
}

TEST(ChapterJoin, RefusesBadChaptersBeforeWritingAnything) {
    const TempFolder dir("chapters");
    write_bytes(dir.path / "01_a.wav", wav("\x01\x00"s));
    write_bytes(dir.path / "02_r.wav", wav("\x01\x00"s, 48000));
    // The full file would be 44 + 4 = 48 bytes. Cutting at 46 leaves two data bytes while the
    // header still promises four.
    write_bytes(dir.path / "03_t.wav", wav("\x01\x00\x02\x00"s).substr(0, 46));         // data cut short
    write_bytes(dir.path / "04_n.wav", riff(chunk("data", "\x01\x00"s)));               // no fmt before data
    write_bytes(dir.path / "05_h.wav", "RIFF\x04\x00\x00\x00WAVX"s);                    // not WAVE
    write_bytes(dir.path / "06_e.wav", riff(chunk("fmt ", pcm_format(24000))));         // no data at all
    write_bytes(dir.path / "07_f.wav", riff("fmt " + le32(4000) + pcm_format(24000)));  // fmt past the end
    write_bytes(dir.path / "outside.wav", wav("\x01\x00"s));
    fs::create_symlink(dir.path / "outside.wav", dir.path / "08_l.wav");
    // Format blocks one byte over the limit and of 1.5 GB (a sparse file), data behind them.
    const auto long_format = [](std::uint64_t length) {
        // This is a 20-byte start: 12 for RIFF and 8 for the chunk header. The block's own bytes
        // are supplied as holes by sparse_file.
        return riff("") + "fmt " + le32(static_cast<std::uint32_t>(length));
    };
    const std::pair<const char*, std::uint64_t> long_formats[] = {{"11_g.wav", kMaxFormatBytes + 1},
                                                                  {"12_g.wav", 1'500'000'000}};
    for (const auto& [name, length] : long_formats) {
        const std::string head = long_format(length);
        sparse_file(dir.path / name, head, head.size() + length);
        // Appending keeps the holes, where write_bytes would replace the file. The unnamed stream
        // closes at the end of the statement, so the data is on file before concat reads it.
        std::ofstream(dir.path / name, std::ios::binary | std::ios::app) << chunk("data", "\x01\x00"s);
    }
    // 16 standard bytes plus kMaxFormatBytes - 16 extra ones reach the limit exactly. The last
    // case below expects a mismatch with 01_a.wav, not the "too long" message, which proves that
    // the block was read and compared.
    write_bytes(dir.path / "13_g.wav", riff(chunk("fmt ", pcm_format(24000, 16, kMaxFormatBytes - 16)) +
                                            chunk("data", "\x01\x00"s)));  // at the limit: read
    fs::create_directory(dir.path / "09_d.wav");
    // Most lists open with the valid 01_a.wav, so the refusal has to come from a later chapter,
    // after a good one has already been accepted.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "つなぐ章がありません"},
        {{"01_a.wav", "全体.wav"}, "この名前は読めません"},
        {{"01_a.wav", "10_x.wav"}, "10_x.wav がありません"},
        {{"01_a.wav", "08_l.wav"}, "08_l.wav がありません"},
        {{"01_a.wav", "09_d.wav"}, "09_d.wav がありません"},
        {{"01_a.wav", "02_r.wav"}, "音声の形が違う章があります（同じ声・同じ設定で作り直してください）"},
        {{"01_a.wav", "03_t.wav"}, "WAV を読めません"},
        {{"04_n.wav"}, "WAV を読めません"},
        {{"05_h.wav"}, "WAV を読めません"},
        {{"06_e.wav"}, "WAV を読めません"},
        {{"07_f.wav"}, "WAV を読めません"},
        {{"01_a.wav", "11_g.wav"}, "11_g.wav の音声の形式の欄が長すぎます（WAV として読めません）"},
        {{"12_g.wav", "12_g.wav"}, "12_g.wav の音声の形式の欄が長すぎます（WAV として読めません）"},
        {{"01_a.wav", "13_g.wav"}, "音声の形が違う章があります（同じ声・同じ設定で作り直してください）"},
    };
    for (const auto& [names, text] : cases) {
        EXPECT_EQ(failure_of(concat(dir.path, names)), text) << text;
        // No join succeeds in this test, so either file could only be the remains of a refused
        // one. Every chapter must therefore be checked before output is left on disk.
        EXPECT_FALSE(fs::exists(dir.path / "全体.wav.part")) << text;
        EXPECT_FALSE(fs::exists(dir.path / "全体.wav")) << text;
    }
}

TEST(ChapterJoin, SumLimitOnSparseChapters) {
    const TempFolder dir("chapters");
    const std::string format = pcm_format(24000);
    // Three chapters whose declared data sum to exactly the limit.
    const std::uint64_t limit = kMaxJoinedData;
    const std::uint64_t part = limit / 3;
    // The last chapter takes what the division by three leaves over, so the sum is exact whatever
    // the remainder. Since this sum is refused, the limit itself is already too much.
    const std::vector<std::uint64_t> lengths = {part, part, limit - 2 * part};
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        const std::string head = riff(chunk("fmt ", format)) + "data" + le32(static_cast<std::uint32_t>(lengths[i]));
        // The file must really be as long as its header declares, or it would be refused as cut
        // short before the sum mattered.
        sparse_file(dir.path / ("0" + std::to_string(i + 1) + "_s.wav"), head, head.size() + lengths[i]);
    }
    const std::vector<std::string> names = {"01_s.wav", "02_s.wav", "03_s.wav"};
    EXPECT_EQ(failure_of(concat(dir.path, names)),
              "1 本にすると 4GB（約 24 時間）を超えます。章のファイルのまま使ってください");
    EXPECT_FALSE(fs::exists(dir.path / "全体.wav.part"));

    // A long format block whose RIFF length would pass 32 bits is refused the same way, even
    // with the data below the limit.
    const std::string long_format = pcm_format(24000, 16, 84);
    for (std::size_t i = 0; i < 3; ++i) {
        // One byte less brings the data to limit - 1, which passes the data limit alone. The
        // 100-byte format block then adds 4 + 108 + 8 = 120 bytes to the RIFF length, against 36
        // with a plain 16-byte block.
        const std::uint64_t length = i == 2 ? limit - 1 - 2 * part : part;
        const std::string head = riff(chunk("fmt ", long_format)) + "data" + le32(static_cast<std::uint32_t>(length));
        sparse_file(dir.path / ("1" + std::to_string(i + 1) + "_l.wav"), head, head.size() + length);
    }
    EXPECT_EQ(failure_of(concat(dir.path, {"11_l.wav", "12_l.wav", "13_l.wav"})),
              "1 本にすると 4GB（約 24 時間）を超えます。章のファイルのまま使ってください");
    EXPECT_FALSE(fs::exists(dir.path / "全体.wav.part"));
}

TEST(ChapterJoin, APlantedPartLinkIsReplacedNotFollowed) {
    const TempFolder dir("chapters");
    write_bytes(dir.path / "outside", "keep");
    write_bytes(dir.path / "01_a.wav", wav("\x01\x00"s));
    fs::create_symlink(dir.path / "outside", dir.path / "全体.wav.part");
    ASSERT_EQ(failure_of(concat(dir.path, {"01_a.wav"})), std::nullopt);
    // Had the link been followed, the audio would have ended up in this file.
    EXPECT_EQ(read_bytes(dir.path / "outside"), "keep");
    EXPECT_EQ(read_bytes(dir.path / "全体.wav"), wav("\x01\x00"s));
}

TEST(ChapterFolder, CommandsAnswerJsonThroughTheChosenFolder) {
    const TempFolder dir("chapters");
    auto state = std::make_unique<AppState>();
    ASSERT_TRUE(state->chapter_dir.replace(dir.path));
    // A command with nothing to return answers null on success, while its errors are JSON strings
    // in the same field.
    EXPECT_EQ(
        CommandResult::from(chapters_write(*state, "01_a.wav", ByteArg::from_base64(base64::encode(wav("\x05\x00"s)))))
            .json,
        "null");
    // The bytes go in and come back as Base64, so this comparison covers the whole round trip
    // through the folder.
    EXPECT_EQ(CommandResult::from(chapters_read(*state, "01_a.wav")).text(),
              "\"" + base64::encode(wav("\x05\x00"s)) + "\"");
    EXPECT_EQ(CommandResult::from(chapters_concat(*state, {"01_a.wav"})).json, "null");
    EXPECT_EQ(python_reads(dir.path / "全体.wav"), "1 24000 2 1 0500");
    // An empty list is refused even with a folder chosen and an earlier join in place.
    EXPECT_EQ(CommandResult::from(chapters_concat(*state, {})).json, "\"つなぐ章がありません\"");
}
