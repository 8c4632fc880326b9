/*
 * Does the disk and JSON work behind the load and save templates that does not depend on the
 * record type. Both templates start from read, whose kind decides the next step: an unusable file
 * goes to set_aside, and a save that may go on without that move calls keep_copy before write
 * replaces the file. The version helpers report problems through the caller's reader, so their
 * return values count only while that reader is ok.
 */
#include "list_file.h"

#include "atomic_file.h"
#include "regular_file.h"
#include "strict_json.h"

namespace sorumika::list_file {
namespace fs = std::filesystem;

bool RefusedOnce::first(const fs::path& path) {
    std::lock_guard lock(mutex_);
    // Asking and recording are one step under the lock, so two saves of the same path at once
    // cannot both be told they are the first.
    return refused_.insert(path).second;
}

void RefusedOnce::forget(const fs::path& path) {
    std::lock_guard lock(mutex_);
    refused_.erase(path);
}

Found read(const fs::path& path, std::size_t max_bytes) {
    using regular_file::Refused;
    const auto file = regular_file::read(path, max_bytes, regular_file::Links::follow);
    if (!file) {
        if (file.error().why == Refused::missing) return {Found::Kind::missing, {}};
        // Kept apart from unusable: load then answers the default list without trying to move a
        // file.
        if (file.error().why == Refused::folder_unusable) return {Found::Kind::folder_unusable, {}};
        return {Found::Kind::unusable, {}};
    }
    // The parser refuses text that is not UTF-8.
    auto value = strict_json::parse(*file);
    if (!value) return {Found::Kind::unusable, {}};
    return {Found::Kind::parsed, std::move(value).value()};
}

SetAside set_aside(const fs::path& path) {
    int error = 0;
    auto aside = move_aside(path, "json.broken", &error);
    if (!aside) return {std::nullopt, aside.error(), is_folder_error(error)};
    return {std::move(aside).value(), {}, false};
}

void keep_copy(const fs::path& path, std::size_t max_bytes) {
    const auto file = regular_file::read(path, max_bytes, regular_file::Links::follow);
    if (file) copy_aside(path, *file, "json.broken");
}

std::uint64_t version_of(json_record::Reader& reader, const strict_json::Node& file) {
    if (file.kind != strict_json::Kind::object) {
        reader.refuse(json_record::wrong_type(file, "a map"));
        // The 0 only fills the return value; the refusal in the reader tells it from a file whose
        // version is 0.
        return 0;
    }
    const strict_json::Node* version = strict_json::member(file, "version");
    if (!version) {
        reader.refuse(json_record::missing_field("version", file));
        return 0;
    }
    return reader.unsigned_int(*version, UINT32_MAX, "u32");
}

const strict_json::Node& versioned_list(json_record::Reader& reader, const strict_json::Node& file,
                                        std::string_view record, std::string_view list_key, std::uint64_t accepted) {
    const auto fields = reader.fields(file, record, {"version", list_key});
    const std::uint64_t version = reader.unsigned_int(fields.required("version"), UINT32_MAX, "u32");
    // Compared only while the reader is ok, since after an earlier refusal the number need not be
    // the file's.
    if (reader.ok() && version != accepted) reader.refuse("unsupported version");
    return fields.required(list_key);
}

Result<void> write(const fs::path& path, std::uint64_t version, std::string_view list_key, const ordered_json& list) {
    std::string text;
    try {
        ordered_json file;
        file["version"] = version;
        file[std::string(list_key)] = list;
        // dump throws on a string that is not UTF-8; the catch turns that into a failure before
        // the file on disk is touched.
        text = file.dump(2, ' ', false);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    return write_file_atomically(path, text, "json.tmp");
}

}  // namespace sorumika::list_file
