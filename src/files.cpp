/*
 * Carries out the page's file commands: a native dialog picks the place, then the file is read or
 * written. Both single-file saves end in save, which takes the new content as a writer callback.
 * An open answers with the content at once, except that file_open_document leaves a ".json" file
 * open in state.part_read, and file_read_part serves it under the id given out. That slot holds
 * one file, so a new open ends the reading of the one before. A cancelled dialog is an ordinary
 * answer, not an error.
 */
#include "files.h"

#include <algorithm>
#include <atomic>

#include "atomic_file.h"
#include "file_names.h"
#include "file_read.h"
#include "gzip.h"
#include "json_read.h"
#include "json_record.h"
#include "new_folder.h"

namespace sorumika::files {
namespace {

using json_record::Field;
using strict_json::Node;

constexpr const char* kBrokenBody = "保存するデータが壊れています";
constexpr const char* kCannotKeepOpen = "開いたファイルを覚えられません";

// Files ending in .rtf can be picked too; if the content is rich text, the readers refuse it with
// advice on converting it.
const shell::FileFilter& open_filter() {
    static const shell::FileFilter filter{"原稿・保存ファイル・辞書", {"txt", "text", "md", "json", "csv", "rtf"}};
    return filter;
}

// The save dialog's filter, chosen by how the page's own name ends (exactly, before it is made
// safe).
std::string text_extension(const std::string& suggested_name) {
    // "a.csv" gives csv; "a.CSV" and "a.md" match nothing here and get txt.
    for (const char* extension : {"json", "html", "csv", "srt"})
        if (suggested_name.ends_with(std::string(".") + extension)) return extension;
    return "txt";
}

Result<NamedBytes> read_named_bytes(const Node& value) {
    std::string name;
    std::optional<ByteArg> body;
    // Both fields are marked required, so a successful read has set body; the dereference at the
    // end relies on the error return before it.
    auto read = json_record::read_record(
        value, "struct NamedBytes",
        {Field{"name", true, [&](const Node& n) { return store(name, json_record::read_string(n)); }},
         Field{"body_base64", true, [&](const Node& n) { return store(body, ByteArg::read(n)); }}},
        2);
    if (!read) return fail(read.error());
    return NamedBytes{std::move(name), std::move(*body)};
}

}  // namespace

Result<std::vector<NamedBytes>> read_named_bytes_list(const Node& value) {
    return json_read::list(value, read_named_bytes);
}

Result<bool> save(shell::Dialogs& dialogs, const std::string& suggested_name, const std::string& extension,
                  const FileWriter& write) {
    const shell::DialogChoice choice =
        dialogs.save_file("", suggested_file_name(suggested_name), {{extension, {extension}}});
    // Tested before the path: a dismissed dialog is no error, but a choice without a path is.
    if (choice.cancelled) return false;
    if (!choice.path) return fail("この場所には保存できません");
    // The error from the writer is not passed on; the caller gets this one text for every failed
    // write.
    if (!replace_file(*choice.path, write)) return fail("保存できませんでした");
    return true;
}

Result<std::optional<ordered_json>> file_open_text(shell::Dialogs& dialogs) {
    const shell::DialogChoice choice = dialogs.open_file("", {open_filter()});
    if (choice.cancelled) return std::nullopt;
    if (!choice.path) return fail("このファイルは開けません");
    auto opened = read_for_open(*choice.path);
    if (!opened) return fail(opened.error());
    return to_json(*opened);
}

Result<std::optional<ordered_json>> file_open_document(AppState& state, shell::Dialogs& dialogs) {
    const shell::DialogChoice choice = dialogs.open_file("", {open_filter()});
    if (choice.cancelled) return std::nullopt;
    if (!choice.path) return fail("このファイルは開けません");
    const std::string name = last_component(*choice.path);
    // Wider than the ending open_limit looks for: "a.json" is opened in parts too, but under the
    // 5,000,000 byte limit.
    if (!name.ends_with(".json")) {
        auto opened = read_for_open(*choice.path);
        if (!opened) return fail(opened.error());
        return to_json(*opened);
    }
    auto opened = open_in_parts(*choice.path);
    if (!opened) return fail(opened.error());
    regular_file::Opened file = std::move(opened).value();
    // Each open takes a new number, so an id from an earlier open does not match the file now in
    // the slot.
    static std::atomic<std::uint64_t> opens{0};
    PartRead reading{"parts-" + std::to_string(++opens), std::make_shared<UniqueFd>(std::move(file.fd)), file.size};
    // The answer takes its values from `reading`, so it must be built before that is moved into
    // the state.
    ordered_json answer = to_json(Opened{name, std::nullopt, std::nullopt});
    answer["parts"] = ordered_json{{"id", reading.id}, {"size", reading.size}, {"part_size", kPartBytes}};
    if (!state.part_read.replace(std::move(reading))) return fail(kCannotKeepOpen);
    return answer;
}

Result<Answer> file_read_part(AppState& state, const std::string& id, std::uint64_t at) {
    std::optional<PartRead> reading;
    // The copy shares the descriptor, so the read after this callback can finish even if another
    // open replaces the slot or the slot is emptied meanwhile.
    const bool usable = state.part_read.with([&](std::optional<PartRead>& open) {
        if (!open || open->id != id) return;
        reading = open;
        if (at >= open->size) open.reset();  // read to its end: the file is let go
    });
    if (!usable) return fail(kCannotKeepOpen);
    if (!reading) return fail("このファイルはもう開いていません。もう一度開いてください");
    if (at >= reading->size) return Answer::raw("");
    // `at` is below the size here, so the subtraction cannot wrap. A file of 20,971,520 bytes
    // gives 8,388,608 at 0 and again at 8,388,608, then 4,194,304 at 16,777,216; a call at
    // 20,971,520 gets the empty part.
    const std::uint64_t length = std::min(kPartBytes, reading->size - at);
    auto part = read_part(*reading->fd, at, length);
    if (!part) return fail(part.error());
    // A file that shrank while it was read is not taken as a shorter one.
    if (part->size() != length) return fail("ファイルが読んでいるあいだに変わりました。もう一度開いてください");
    // Compressed here, on the worker, the part crosses to the page ten to twenty times smaller:
    // the custom scheme's answer, not the reading, is what takes long.
    auto compressed = gzip::compress(*part);
    if (!compressed) return fail(compressed.error());
    return Answer::raw(std::move(compressed).value());
}

Result<std::uint64_t> read_offset(const Node& value) {
    json_record::Reader reader;
    const std::uint64_t at = reader.unsigned_int(value, UINT64_MAX, "u64");
    return reader.result(at);
}

Result<bool> file_save_text(shell::Dialogs& dialogs, const std::string& suggested_name, const std::string& text) {
    return save(dialogs, suggested_name, text_extension(suggested_name),
                [&text](int fd) { return write_fully(fd, text); });
}

Result<bool> file_save_bytes(shell::Dialogs& dialogs, const std::string& suggested_name, const ByteArg& body) {
    // Checked before the dialog, so the user is not asked for a place for data already known to be
    // broken.
    if (body.broken()) return fail(kBrokenBody);
    // Audio, or a project file the page wrote in pieces; bytes still arriving are written as
    // they come, while the rest crosses.
    const std::string extension = suggested_name.ends_with(".json") ? "json" : "wav";
    return save(dialogs, suggested_name, extension, [&body](int fd) -> Result<void> {
        Result<void> written = done();
        // Each piece is written at the offset it comes with, and a failed write answers false to
        // the sender of the pieces.
        const bool taken = body.take_pieces([&](std::uint64_t at, std::string_view piece) {
            written = write_fully_at(fd, piece, at);
            return static_cast<bool>(written);
        });
        if (!written) return written;
        if (!taken) return fail(kBrokenBody);
        return done();
    });
}

Result<std::optional<std::string>> file_save_many(shell::Dialogs& dialogs, const std::string& folder,
                                                  const std::vector<NamedBytes>& files) {
    std::vector<NamedFile> decoded;
    decoded.reserve(files.size());
    // All bodies are taken before the folder dialog, so one broken file ends the command with
    // nothing written.
    for (const NamedBytes& file : files) {
        if (file.body.broken()) return fail(kBrokenBody);
        decoded.push_back({file.name, file.body.bytes()});
    }
    const shell::DialogChoice choice = dialogs.pick_folder("");
    if (choice.cancelled) return std::nullopt;
    if (!choice.path) return fail("このフォルダには保存できません");
    auto created = write_many(*choice.path, folder, decoded);
    if (!created) return fail(created.error());
    return std::move(created).value();
}

}  // namespace sorumika::files
