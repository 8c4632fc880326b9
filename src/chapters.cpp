/*
 * Works on a folder of numbered chapter WAVs, their subtitles and chapters.csv: lists it, reads
 * and writes single files, and joins chapters into one WAV. The commands at the end either set
 * state.chapter_dir from a folder dialog or work in the folder it holds, and pass the work to
 * functions that take the folder as a parameter. A name from the caller must pass a name check
 * before it is joined to the folder. Both writers fill a ".part" file, sync it and rename it over
 * the final name. Choosing a folder also clears the media tokens.
 */
#include "chapters.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "atomic_file.h"
#include "base64.h"
#include "file_names.h"
#include "new_folder.h"
#include "regular_file.h"
#include "text_units.h"
#include "unique_fd.h"

namespace sorumika::chapters {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNoCsv = "このフォルダには chapters.csv がありません（章を書き出したフォルダを選んでください）";
constexpr const char* kCannotWrite = "書き出せませんでした";
constexpr const char* kBadWav = "WAV を読めません";
constexpr const char* kCannotJoin = "全体.wav を書けませんでした";
constexpr const char* kUnreadableName = "この名前は読めません";
constexpr const char* kTooLong = "1 本にすると 4GB（約 24 時間）を超えます。章のファイルのまま使ってください";

bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// U+0000..U+001F, U+007F and, in UTF-8, U+0080..U+009F (C2 80 .. C2 9F).
bool has_refused_character(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The cast matters where char is signed: the bytes of Japanese text would be negative
        // there, fall below 0x20 and be refused.
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return true;
        // C2 is the lead byte of U+0080 to U+00BF, so the byte after it decides: C2 85 is a
        // control character and refused, C2 A9 (©) passes.
        if (c == 0xC2 && i + 1 < s.size()) {
            const auto next = static_cast<unsigned char>(s[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return true;
        }
    }
    return false;
}

regular_file::Texts wav_texts() {
    return regular_file::Texts::fixed("章の音声がありません", "章の音声を読めません",
                                      "章の音声が大きすぎます（章を分けてください）");
}

using Fd = UniqueFd;

// Reads exactly `size` bytes from `offset`; false when the file ends earlier or reading fails.
bool pread_exactly(int fd, char* out, std::size_t size, std::uint64_t offset) {
    // pread may return less than asked, so buffer, size and offset move on together. A return of 0
    // is the end of the file and counts as failure. The descriptor's own position is neither used
    // nor moved.
    while (size > 0) {
        const ssize_t n = ::pread(fd, out, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        out += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

// A new, empty "{name}.part" in `folder`: an older one (or a link of that name) is removed
// first and the file is created exclusively, so the write never goes through a link.
Fd create_part(const fs::path& part) {
    if (::unlink(part.c_str()) != 0 && errno != ENOENT) return Fd();
    return Fd(::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
}

// Put together from unsigned bytes, so neither the machine's byte order nor the alignment of `p`
// matters: 10 00 00 00 (hex) gives 16.
std::uint32_t le32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t(u[0]) | std::uint32_t(u[1]) << 8 | std::uint32_t(u[2]) << 16 | std::uint32_t(u[3]) << 24;
}

// Writes just the low 32 bits, lowest byte first. Larger values would lose their top silently,
// which is why concat checks the RIFF length before a header is made.
void put_le32(std::string& out, std::uint64_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// One chapter of a join, its header read.
struct Source {
    // Stays open from the header check to the copy, so both read the same file even if the name is
    // replaced in between.
    Fd fd;
    std::string format;
    std::uint64_t data_start = 0;
    std::uint64_t data_length = 0;
};

// Reads a chapter's RIFF header and walks its chunks up to "data". The data must lie wholly
// inside the file: a file cut short would otherwise give a joined file that claims more than
// it holds.
Result<void> read_source(const fs::path& folder, const std::string& name, Source& source) {
    if (!is_chapter_wav(name)) return fail(kUnreadableName);
    // Anything but a regular file (a link, a folder, a FIFO) counts as missing.
    auto opened = regular_file::open(folder / name, regular_file::Links::refuse);
    if (!opened) return fail(name + " がありません");
    regular_file::Opened& file = *opened;
    source.fd = std::move(file.fd);
    const std::uint64_t file_size = file.size;
    const int fd = source.fd.get();
    char header[12];
    if (!pread_exactly(fd, header, 12, 0) || std::memcmp(header, "RIFF", 4) != 0 ||
        std::memcmp(header + 8, "WAVE", 4) != 0)
        return fail(kBadWav);
    // The first chunk follows the 12 bytes of "RIFF", length and "WAVE".
    std::uint64_t pos = 12;
    bool have_format = false;
    for (;;) {
        char chunk[8];
        if (!pread_exactly(fd, chunk, 8, pos)) return fail(kBadWav);
        // Held in 64 bits so that body + length cannot wrap round and slip past the checks against
        // file_size.
        const std::uint64_t length = le32(chunk + 4);
        const std::uint64_t body = pos + 8;
        // The walk ends at the first "data" chunk; whatever follows it is ignored and left out of
        // a join. "fmt " must have come before it.
        if (std::memcmp(chunk, "data", 4) == 0) {
            if (!have_format || body + length > file_size) return fail(kBadWav);
            source.data_start = body;
            source.data_length = length;
            return done();
        }
        if (body + length > file_size) return fail(kBadWav);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // Refused before it is read: a crafted header may claim gigabytes.
            if (length > kMaxFormatBytes) return fail(name + " の音声の形式の欄が長すぎます（WAV として読めません）");
            source.format.assign(length, '\0');
            if (!pread_exactly(fd, source.format.data(), length, body)) return fail(kBadWav);
            have_format = true;
        }
        // Chunks start at even offsets, and the pad byte is not part of the length: a chunk at 12
        // with 5 bytes has its body at 20, and the next one starts at 26. Each round moves at
        // least 8 bytes on, so a file without "data" ends in a failed read, not an endless loop.
        pos = body + length + (length & 1);
    }
}

// Copies `length` bytes from `offset` of `in` to the end of `out`. A source that ends early
// is a failure.
bool copy_range(int in, std::uint64_t offset, std::uint64_t length, int out) {
    // copy_file_range moves `off` itself and, given no output offset, writes at the position of
    // `out` and moves that too. The buffered loop can therefore take over in the middle of a copy.
    auto off = static_cast<off_t>(offset);
    bool kernel_copy = true;
    while (length > 0 && kernel_copy) {
        const ssize_t n = ::copy_file_range(in, &off, out, nullptr, length, 0);
        if (n < 0 && errno == EINTR) continue;
        // These errors mean that the kernel or file system cannot copy between these two files, so
        // plain reads and writes take over. Others, such as a full disk, are real failures.
        if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
            kernel_copy = false;
            break;
        }
        if (n <= 0) return false;
        length -= static_cast<std::uint64_t>(n);
    }
    if (length == 0) return true;
    constexpr std::size_t kBuffer = 128 * 1024;
    auto buffer = std::make_unique<char[]>(kBuffer);
    while (length > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(length, kBuffer));
        if (!pread_exactly(in, buffer.get(), want, static_cast<std::uint64_t>(off))) return false;
        if (!write_fully(out, std::string_view(buffer.get(), want))) return false;
        off += static_cast<off_t>(want);
        length -= want;
    }
    return true;
}

// The RIFF length counts everything after its own field: "WAVE" (4), two chunk headers (8 each),
// the format, the data and the pad bytes. With a 16-byte format and 1001 bytes of data it is 4 + 8
// + 16 + 8 + 1001 + 1 = 1038, in a file of 1046 bytes.
std::string header_for(const std::string& format, std::uint64_t data_length) {
    const std::uint64_t f = format.size();
    const std::uint64_t riff = 4 + 8 + f + (f & 1) + 8 + data_length + (data_length & 1);
    std::string out = "RIFF";
    put_le32(out, riff);
    out += "WAVEfmt ";
    put_le32(out, f);
    out += format;
    if (f & 1) out += '\0';
    out += "data";
    put_le32(out, data_length);
    return out;
}

// Writes the joined file into the open ".part" file.
bool write_joined(int out, const std::vector<Source>& sources, std::uint64_t total) {
    // Any chapter's format would do, as concat has already found them all equal; `sources` must
    // not be empty.
    if (!write_fully(out, header_for(sources.front().format, total))) return false;
    for (const Source& s : sources)
        if (!copy_range(s.fd.get(), s.data_start, s.data_length, out)) return false;
    // The pad depends on the joined length, not on each chapter: 3 and 5 bytes make 8 and need
    // none. The explicit length 1 is needed because a view made from "\0" alone would be empty.
    if ((total & 1) && !write_fully(out, std::string_view("\0", 1))) return false;
    return true;
}

}  // namespace

ordered_json to_json(const Existing& existing) {
    ordered_json files = ordered_json::array();
    for (const FileSize& f : existing.files) files.push_back(ordered_json{{"name", f.name}, {"size", f.size}});
    return {{"folder", existing.folder}, {"csv", existing.csv}, {"files", std::move(files)}};
}

// Accepts two or three digits, "_", at least one more character and ".wav", as in "01_a.wav".
// "1_a.wav", "01_.wav" and "01_a..wav" are refused. Since slashes, backslashes and ".." are
// refused too, an accepted name joined to a folder names an entry directly in it.
bool is_chapter_wav(std::string_view name) {
    if (!ends_with(name, ".wav") || name.find("..") != std::string_view::npos) return false;
    std::size_t digits = 0;
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
    if (digits < 2 || digits > 3) return false;
    // Cannot wrap: the digits stop before the ".wav" that was checked above, so at least 4
    // characters remain.
    const std::string_view rest = name.substr(digits, name.size() - digits - 4);
    if (rest.size() < 2 || rest[0] != '_') return false;
    return !has_refused_character(rest);
}

// Swaps the ending for ".wav" and asks is_chapter_wav, so both kinds of name follow one rule:
// "01_a.srt" is judged as "01_a.wav".
bool is_chapter_subtitle(std::string_view name) {
    if (!ends_with(name, ".srt") && !ends_with(name, ".vtt")) return false;
    std::string wav(name.substr(0, name.size() - 4));
    wav += ".wav";
    return is_chapter_wav(wav);
}

// Tells two failures apart: the slot could not be read, or no folder has been chosen yet. The
// answer is a copy, so a command keeps to one folder from start to end even if another is chosen
// meanwhile.
Result<fs::path> current(AppState& state) {
    auto slot = state.chapter_dir.copy();
    if (!slot) return fail("書き出し先を読めません");
    if (!*slot) return fail("書き出し先のフォルダを選んでください");
    return **slot;
}

Result<Existing> read_existing(const fs::path& folder) {
    // A link counts as missing, as it does for the chapter files.
    auto csv = regular_file::read(
        folder / "chapters.csv", kMaxCsvBytes, regular_file::Links::refuse,
        regular_file::Texts::fixed(kNoCsv, "chapters.csv を読めません", "chapters.csv が大きすぎます"));
    if (!csv) return fail(csv.error());
    // The text goes into a JSON answer, and JSON has to be UTF-8.
    if (!text::is_utf8(*csv)) return fail("chapters.csv を読めません");
    Existing existing;
    existing.csv = std::move(*csv);
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) return fail("フォルダを読めません");
    const int dir_fd = ::dirfd(dir.get());
    while (const dirent* entry = ::readdir(dir.get())) {
        std::string name = text::utf8_lossy(entry->d_name);
        if (!is_chapter_wav(name)) continue;
        struct stat info {};
        // Looks up the name as the directory gave it, not the converted one, and relative to the
        // open directory. AT_SYMLINK_NOFOLLOW examines a link itself, so it is not a regular file
        // and is left out, as is a file removed since readdir saw it.
        if (::fstatat(dir_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
        existing.files.push_back({std::move(name), static_cast<std::uint64_t>(info.st_size)});
    }
    // readdir gives no fixed order; sorting by the bytes of the name makes the list the same each
    // time.
    std::sort(existing.files.begin(), existing.files.end(),
              [](const FileSize& a, const FileSize& b) { return a.name < b.name; });
    existing.folder = files::last_component(folder.string());
    return existing;
}

// Only chapter names and the four fixed names listed here can be written. "全体.wav" is not among
// them, so the joined WAV cannot come in this way. An existing file of the same name is replaced.
Result<void> write_file(const fs::path& folder, const std::string& name, std::string_view bytes) {
    const bool writable = is_chapter_wav(name) || is_chapter_subtitle(name) || name == "全体.srt" ||
                          name == "全体.vtt" || name == "chapters.csv" || name == "chapters.txt";
    if (!writable) return fail("この名前には書けません");
    const fs::path part = folder / (name + ".part");
    Fd fd = create_part(part);
    if (!fd) return fail(kCannotWrite);
    const UnfinishedFile unfinished(part);
    // On disk before the rename, as every save: a crash leaves the old file or the new one whole.
    const bool written = write_fully(fd.get(), bytes).ok() && ::fsync(fd.get()) == 0 && fd.close();
    if (!written || ::rename(part.c_str(), (folder / name).c_str()) != 0) {
        ::unlink(part.c_str());
        return fail(kCannotWrite);
    }
    // The rename is an entry in the folder, so the folder is synced after it.
    sync_folder(folder);
    return done();
}

// The kind of name picks both the size limit and the messages, so a subtitle is not measured by
// the limit for audio.
Result<std::string> read_file(const fs::path& folder, const std::string& name) {
    const bool subtitle = is_chapter_subtitle(name);
    if (!subtitle && !is_chapter_wav(name)) return fail(kUnreadableName);
    // A link counts as missing, as the listing leaves links out.
    const auto texts =
        subtitle ? regular_file::Texts::fixed("章の字幕がありません", "章の字幕を読めません", "章の字幕が大きすぎます")
                 : wav_texts();
    return regular_file::read(folder / name, subtitle ? kMaxSubtitleBytes : kMaxWavBytes, regular_file::Links::refuse,
                              texts);
}

// Answers the open file instead of its bytes, so that chapter_media can send pieces of it without
// loading the whole. Name rule, size limit and link rule are those of read_file.
Result<regular_file::Opened> open_wav(const fs::path& folder, const std::string& name) {
    if (!is_chapter_wav(name)) return fail(kUnreadableName);
    return regular_file::open(folder / name, kMaxWavBytes, regular_file::Links::refuse, wav_texts());
}

// Joins the chapters in the order of `names`; a name given twice is heard twice. Every header is
// checked before the ".part" file is made, so a bad chapter leaves the folder as it was.
Result<void> concat(const fs::path& folder, const std::vector<std::string>& names) {
    if (names.empty()) return fail("つなぐ章がありません");
    std::vector<Source> sources(names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        if (auto read = read_source(folder, names[i], sources[i]); !read) return read;
    std::uint64_t total = 0;
    for (const Source& s : sources) {
        // One header describes all the samples, so the format blocks must match byte for byte;
        // even a difference in extra fields refuses the join.
        if (s.format != sources.front().format)
            return fail("音声の形が違う章があります（同じ声・同じ設定で作り直してください）");
        total += s.data_length;
    }
    // The RIFF length counts the format block, the data and their pad bytes; it must fit in 32 bits.
    const std::uint64_t f = sources.front().format.size();
    // The same sum as in header_for, with 20 for "WAVE" and the two chunk headers. Both must
    // change together, or the length checked here is not the one written.
    const std::uint64_t riff = 20 + f + (f & 1) + total + (total & 1);
    if (total >= kMaxJoinedData || riff > 0xFFFFFFFFull) return fail(kTooLong);

    const fs::path part = folder / (std::string(kWholeWav) + ".part");
    Fd out = create_part(part);
    if (!out) return fail(kCannotJoin);
    const bool written = write_joined(out.get(), sources, total) && ::fsync(out.get()) == 0 && out.close();
    if (!written || ::rename(part.c_str(), (folder / kWholeWav).c_str()) != 0) {
        ::unlink(part.c_str());
        return fail(kCannotJoin);
    }
    sync_folder(folder);
    return done();
}

// An empty optional means that the dialog was cancelled, which is no error and changes nothing.
Result<std::optional<ordered_json>> chapters_open_folder(AppState& state, shell::Dialogs& dialogs) {
    const shell::DialogChoice choice = dialogs.pick_folder();
    if (choice.cancelled) return std::nullopt;
    if (!choice.path) return fail("このフォルダは使えません");
    const fs::path folder(*choice.path);
    // Read before any state changes: a folder without a usable chapters.csv leaves the earlier
    // choice and its tokens in force.
    auto existing = read_existing(folder);
    if (!existing) return fail(existing.error());
    // A token issued for the old folder between this line and the next does not play from a
    // different new one, because serve compares the folders too.
    state.media_tokens.clear();
    if (!state.chapter_dir.replace(folder)) return fail("書き出し先を覚えられません");
    return to_json(*existing);
}

// Makes `folder` inside the picked parent and chooses it. No listing is read, unlike in
// chapters_open_folder, as a new folder has no chapters.csv yet.
Result<std::optional<std::string>> chapters_new_folder(AppState& state, shell::Dialogs& dialogs,
                                                       const std::string& folder) {
    const shell::DialogChoice choice = dialogs.pick_folder();
    if (choice.cancelled) return std::nullopt;
    if (!choice.path) return fail("このフォルダには書き出せません");
    const fs::path parent(*choice.path);
    auto created = files::create_new_folder(parent, folder);
    if (!created) return fail(created.error());
    state.media_tokens.clear();
    // Uses the name that create_new_folder answered, not the one asked for, and so does the answer
    // to the page.
    if (!state.chapter_dir.replace(parent / *created)) return fail("書き出し先を覚えられません");
    return std::move(created).value();
}

Result<void> chapters_write(AppState& state, const std::string& name, const ByteArg& body) {
    if (body.broken()) return fail("書き出すデータが壊れています");
    auto folder = current(state);
    if (!folder) return fail(folder.error());
    return write_file(*folder, name, body.bytes());
}

Result<Answer> chapters_read(AppState& state, const std::string& name) {
    auto folder = current(state);
    if (!folder) return fail(folder.error());
    auto bytes = read_file(*folder, name);
    if (!bytes) return fail(bytes.error());
    return Answer::raw(std::move(bytes).value());  // moved: a chapter may be a GB
}

// Names are checked one by one in read_source, so they are passed on as they came.
Result<void> chapters_concat(AppState& state, const std::vector<std::string>& names) {
    auto folder = current(state);
    if (!folder) return fail(folder.error());
    return concat(*folder, names);
}

}  // namespace sorumika::chapters
