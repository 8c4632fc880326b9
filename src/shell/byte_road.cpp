#include "shell/byte_road.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <new>
#include <set>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "command_result.h"
#include "incoming_bytes.h"
#include "json_record.h"
#include "shell/ipc_reply.h"
#include "strict_json.h"

namespace sorumika::shell {
namespace {

using strict_json::Kind;
using strict_json::Node;
using Bytes = std::vector<std::uint8_t>;

constexpr guint kValue = 200;
constexpr guint kChunkTaken = 202;
constexpr guint kRefused = 403;
constexpr guint kErrorValue = 422;

// A record beside raw bytes rides in a header up to this length (its percent-encoded text).
constexpr std::size_t kMaxRecordHeader = 16 * 1024;

// Calls whose bytes come in several requests at once: how many may be arriving together, and
// how many bytes one may carry (above the largest save the commands accept).
constexpr std::size_t kMaxUploads = 8;
constexpr std::uint64_t kMaxUploadBytes = 4'294'967'296;

// The scheme request of one call, answered once with a JSON text.
class SchemeSink : public AnswerSink {
  public:
    SchemeSink(std::shared_ptr<ChannelState> channel, WebKitURISchemeRequest* request)
        : channel_(std::move(channel)), request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {}
    ~SchemeSink() override { g_object_unref(request_); }
    SchemeSink(const SchemeSink&) = delete;
    SchemeSink& operator=(const SchemeSink&) = delete;

    void send(bool ok, std::string text) override { finish(ok ? kValue : kErrorValue, std::move(text)); }

    // Streamed to the page from where the command left them, not copied. A record holding them
    // goes in a header, percent-encoded; one too long for a header goes as its JSON text.
    void send_bytes(std::string record, std::shared_ptr<const std::string> bytes) override {
        std::string header;
        if (!record.empty()) {
            char* encoded = g_uri_escape_string(record.c_str(), nullptr, FALSE);
            header = encoded;
            g_free(encoded);
            if (header.size() > kMaxRecordHeader) {
                finish(kValue, CommandResult{true, std::move(record), std::move(bytes)}.text());
                return;
            }
        }
        auto* held = new std::shared_ptr<const std::string>(std::move(bytes));
        finish(kValue,
               g_bytes_new_with_free_func(
                   (*held)->data(), (*held)->size(),
                   [](gpointer p) { delete static_cast<std::shared_ptr<const std::string>*>(p); }, held),
               "application/octet-stream", header);
    }

    void finish(guint status, std::string text) {
        auto* owned = new std::string(std::move(text));
        finish(status,
               g_bytes_new_with_free_func(
                   owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned),
               "application/json; charset=utf-8", std::nullopt);
    }

  private:
    // `raw`: the bytes are the value (with the record they belong in, if not empty).
    void finish(guint status, GBytes* bytes, const char* content_type, const std::optional<std::string>& raw) {
        if (!channel_->open) {
            g_bytes_unref(bytes);
            return;
        }
        GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
        WebKitURISchemeResponse* response =
            webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
        webkit_uri_scheme_response_set_status(response, status, nullptr);
        webkit_uri_scheme_response_set_content_type(response, content_type);
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(headers, "Cache-Control", "no-store");
        if (raw) {
            soup_message_headers_append(headers, kByteRoadAnswerHeader, raw->empty() ? "bytes" : "record");
            const std::string length = std::to_string(g_bytes_get_size(bytes));
            soup_message_headers_append(headers, kByteRoadLengthHeader, length.c_str());
            if (!raw->empty()) soup_message_headers_append(headers, kByteRoadRecordHeader, raw->c_str());
        }
        webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
        webkit_uri_scheme_request_finish_with_response(request_, response);
        g_object_unref(response);
        g_object_unref(stream);
        g_bytes_unref(bytes);
    }

    std::shared_ptr<ChannelState> channel_;
    WebKitURISchemeRequest* request_;
};

const char* header(WebKitURISchemeRequest* request, const char* name) {
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    return headers ? soup_message_headers_get_one(headers, name) : nullptr;
}

// The page's own page, in the channel's own view, posting with the call header. A same-origin
// request carries no Origin (or its own); any other page's request carries its own.
bool from_own_page(const ChannelState& channel, WebKitURISchemeRequest* request) {
    if (webkit_uri_scheme_request_get_web_view(request) != channel.view || !shows_own_page(channel)) return false;
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    if (!method || std::string_view(method) != "POST") return false;
    const char* origin = header(request, "Origin");
    if (origin && origin != channel.origin) return false;
    return header(request, kByteRoadCallHeader) != nullptr;
}

// Where one chunk of a call sent in chunks goes.
struct Chunk {
    std::string id;
    std::uint64_t at = 0;
    std::uint64_t size = 0;
    // In a call of open length: the chunk that ends the bytes.
    bool last = false;
};

// One call as its header gives it: the command, its arguments with {"$bytes": i} where part i
// goes, the sizes of the parts, and for a call sent in chunks, this chunk.
struct Call {
    std::string command;
    Node args;
    std::vector<std::uint64_t> parts;
    std::optional<Chunk> chunk;
    // One part whose length is not known when it starts (the page is still writing it): it
    // comes in chunks of the full size, and the one marked last says where it ends.
    bool open = false;
};

// The chunks of one call carry the same call; only where each goes differs.
bool same_call(const Call& a, const Call& b) {
    return a.command == b.command && a.parts == b.parts && a.open == b.open && a.chunk && b.chunk &&
           a.chunk->id == b.chunk->id && a.chunk->size == b.chunk->size && strict_json::same_value(a.args, b.args);
}

std::optional<std::uint64_t> unsigned_value(const Node* node) {
    if (!node) return std::nullopt;
    json_record::Reader reader;
    const std::uint64_t value = reader.unsigned_int(*node, UINT64_MAX, "u64");
    return reader.ok() ? std::optional(value) : std::nullopt;
}

constexpr const char* kNoCall = "IPC byte request must carry a call {\"cmd\", \"args\", \"parts\"}";
constexpr const char* kBadChunk = "a chunk must say {\"id\", \"at\", \"size\"}";
constexpr const char* kBadOpen = "a call of open length carries one part in chunks, without \"parts\"";
constexpr const char* kOpenNotTaken = "only a command that writes its bytes as they come takes bytes of open length";

// The call header, read by the program's one JSON reader; the refusal is the text to answer.
Result<Call> read_call(const char* encoded) {
    if (!encoded) return fail(error_text(kNoCall));
    char* unescaped = g_uri_unescape_string(encoded, nullptr);
    if (!unescaped) return fail(error_text(kNoCall));
    auto parsed = strict_json::parse(unescaped, strict_json::Positions::dropped);
    g_free(unescaped);
    if (!parsed) return fail(error_text("IPC byte request refused: " + parsed.error()));
    Node& root = *parsed;
    const Node* command = strict_json::member(root, "cmd");
    const Node* args = strict_json::member(root, "args");
    if (!command || command->kind != Kind::string || (args && args->kind != Kind::object))
        return fail(error_text(kNoCall));
    Call call;
    call.command = command->text;
    call.args.kind = Kind::object;
    if (args) call.args = *args;
    if (const Node* parts = strict_json::member(root, "parts")) {
        if (parts->kind != Kind::array) return fail(error_text(kNoCall));
        for (const Node& size : parts->items) {
            const auto value = unsigned_value(&size);
            if (!value) return fail(error_text(kNoCall));
            call.parts.push_back(*value);
        }
    }
    if (const Node* chunk = strict_json::member(root, "chunk")) {
        const Node* id = strict_json::member(*chunk, "id");
        const auto at = unsigned_value(strict_json::member(*chunk, "at"));
        const auto size = unsigned_value(strict_json::member(*chunk, "size"));
        const Node* last = strict_json::member(*chunk, "last");
        if (!id || id->kind != Kind::string || id->text.size() > 64 || !at || !size || *size == 0 ||
            (last && last->kind != Kind::boolean))
            return fail(error_text(std::string("IPC byte request: ") + kBadChunk));
        call.chunk = Chunk{id->text, *at, *size, last && last->boolean};
    }
    if (const Node* open = strict_json::member(root, "open")) {
        if (open->kind != Kind::boolean || (open->boolean && (!call.chunk || strict_json::member(root, "parts"))))
            return fail(error_text(std::string("IPC byte request: ") + kBadOpen));
        call.open = open->boolean;
    }
    if (call.chunk && call.chunk->last && !call.open)
        return fail(error_text(std::string("IPC byte request: ") + kBadOpen));
    return call;
}

// The size of an in-memory body, without reading it.
std::optional<std::uint64_t> body_size(GInputStream* body) {
    if (!body) return 0;
    if (!G_IS_SEEKABLE(body) || !g_seekable_can_seek(G_SEEKABLE(body))) return std::nullopt;
    GSeekable* seekable = G_SEEKABLE(body);
    const goffset start = g_seekable_tell(seekable);
    if (!g_seekable_seek(seekable, 0, G_SEEK_END, nullptr, nullptr)) return std::nullopt;
    const goffset end = g_seekable_tell(seekable);
    if (!g_seekable_seek(seekable, start, G_SEEK_SET, nullptr, nullptr) || end < start) return std::nullopt;
    return static_cast<std::uint64_t>(end - start);
}

bool read_exactly(GInputStream* body, Bytes& into) {
    gsize read = 0;
    return into.empty() ||
           (g_input_stream_read_all(body, into.data(), into.size(), &read, nullptr, nullptr) && read == into.size());
}

// True when nothing is left to read.
bool at_end(GInputStream* body) {
    std::uint8_t extra;
    return !body || g_input_stream_read(body, &extra, 1, nullptr, nullptr) == 0;
}

// A body read whole: at most `most` bytes, else nothing.
std::optional<Bytes> read_body(GInputStream* body, std::uint64_t most) {
    if (!body) return Bytes{};
    if (const auto available = body_size(body)) {
        if (*available > most) return std::nullopt;
        Bytes all(*available);
        if (!read_exactly(body, all) || !at_end(body)) return std::nullopt;
        return all;
    }
    Bytes all;
    std::uint8_t piece[1 << 16];
    for (;;) {
        const gssize n = g_input_stream_read(body, piece, sizeof piece, nullptr, nullptr);
        if (n < 0) return std::nullopt;
        if (n == 0) return all;
        if (all.size() + static_cast<std::uint64_t>(n) > most) return std::nullopt;
        all.insert(all.end(), piece, piece + n);
    }
}

// The parts of the body, each read straight into its own buffer. A body that is shorter or
// longer than the parts together is refused.
std::optional<std::vector<Bytes>> read_parts(GInputStream* body, const std::vector<std::uint64_t>& sizes) {
    std::uint64_t total = 0;
    for (std::uint64_t size : sizes) {
        if (size > UINT64_MAX - total) return std::nullopt;
        total += size;
    }
    const auto available = body_size(body);
    std::vector<Bytes> parts;
    if (available) {
        if (*available != total) return std::nullopt;
        parts.reserve(sizes.size());
        for (std::uint64_t size : sizes) {
            parts.emplace_back(size);
            if (!read_exactly(body, parts.back())) return std::nullopt;
        }
        return parts;
    }
    // A stream of unknown length: read it whole, then cut it.
    const auto read = read_body(body, total);
    if (!read || read->size() != total) return std::nullopt;
    const Bytes& whole = *read;
    std::uint64_t at = 0;
    for (std::uint64_t size : sizes) {
        parts.emplace_back(whole.begin() + static_cast<std::ptrdiff_t>(at),
                           whole.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
    }
    return parts;
}

// Copies `length` bytes of the body into the parts, starting `at` bytes into them.
bool read_into(GInputStream* body, std::vector<Bytes>& parts, std::uint64_t at, std::uint64_t length) {
    for (Bytes& part : parts) {
        if (length == 0) break;
        if (at >= part.size()) {
            at -= part.size();
            continue;
        }
        const std::uint64_t take = std::min<std::uint64_t>(length, part.size() - at);
        gsize read = 0;
        if (!body || !g_input_stream_read_all(body, part.data() + at, take, &read, nullptr, nullptr) || read != take)
            return false;
        length -= take;
        at = 0;
    }
    return length == 0;
}

bool is_placeholder(const Node& value) {
    return value.kind == Kind::object && value.members.size() == 1 && value.members.front().first == "$bytes";
}

Node bytes_value(Bytes bytes) {
    Node value;
    value.kind = Kind::bytes;
    value.raw = std::make_shared<const Bytes>(std::move(bytes));
    return value;
}

// Puts each part in the place of its {"$bytes": i}. Every part must be used exactly once.
bool place_parts(Node& value, std::vector<std::optional<Bytes>>& parts, std::size_t& placed) {
    if (is_placeholder(value)) {
        const auto index = unsigned_value(&value.members.front().second);
        if (!index || *index >= parts.size()) return false;
        auto& part = parts[*index];
        if (!part) return false;
        value = bytes_value(std::move(*part));
        part.reset();
        ++placed;
        return true;
    }
    for (Node& item : value.items)
        if (!place_parts(item, parts, placed)) return false;
    for (auto& [key, member] : value.members)
        if (!place_parts(member, parts, placed)) return false;
    return true;
}

// Puts the bytes that are still arriving in the place of the one {"$bytes": 0}.
bool place_incoming(Node& value, const std::shared_ptr<IncomingBytes>& incoming, std::size_t& placed) {
    if (is_placeholder(value)) {
        const auto index = unsigned_value(&value.members.front().second);
        if (!index || *index != 0 || placed > 0) return false;
        value = Node{};
        value.kind = Kind::bytes;
        value.incoming = incoming;
        ++placed;
        return true;
    }
    for (Node& item : value.items)
        if (!place_incoming(item, incoming, placed)) return false;
    for (auto& [key, member] : value.members)
        if (!place_incoming(member, incoming, placed)) return false;
    return true;
}

// The answer of a call that started while its bytes were arriving. It goes out on the request
// that brought the last piece; when the command answers first (a cancelled dialog), on the next
// piece to arrive, and the pieces still on the way are then taken and dropped.
struct HeldAnswer {
    std::unique_ptr<SchemeSink> waiting;     // the request that completed the bytes
    std::function<void(SchemeSink&)> ready;  // the command's answer, when it came first
};

class HeldSink : public AnswerSink {
  public:
    explicit HeldSink(std::shared_ptr<HeldAnswer> held) : held_(std::move(held)) {}
    void send(bool ok, std::string text) override {
        hand([ok, text = std::move(text)](SchemeSink& sink) { sink.send(ok, text); });
    }
    void send_bytes(std::string record, std::shared_ptr<const std::string> bytes) override {
        hand([record = std::move(record), bytes = std::move(bytes)](SchemeSink& sink) {
            sink.send_bytes(record, bytes);
        });
    }

  private:
    void hand(std::function<void(SchemeSink&)> answer) {
        if (auto waiting = std::move(held_->waiting))
            answer(*waiting);
        else
            held_->ready = std::move(answer);
    }
    std::shared_ptr<HeldAnswer> held_;
};

// Hands a call whose bytes have all arrived to the channel: each part in its placeholder's place.
void run_call(ChannelState& channel, std::unique_ptr<SchemeSink> sink, Call call, std::vector<Bytes> read) {
    std::vector<std::optional<Bytes>> parts(std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
    read.clear();
    Node args = std::move(call.args);
    std::size_t placed = 0;
    if (!place_parts(args, parts, placed) || placed != parts.size()) {
        sink->finish(kErrorValue, error_text("IPC byte request: each part must stand in the arguments once"));
        return;
    }
    dispatch(channel, std::move(call.command), std::move(args), std::move(sink), true);
}

}  // namespace

// A call whose bytes are too many for one request comes in chunks of one size, several on the
// way at once: {"chunk": {"id", "at", "size"}} beside the call says where this one goes. The
// first to arrive makes room for all the parts; the one that completes them runs the command
// and carries its answer, every other is answered at once.
struct ByteUploads {
    struct Upload {
        Call call;  // the same in every chunk but for where the chunk goes
        std::vector<Bytes> parts;
        // A command that takes its bytes as they arrive: it runs from the first piece on.
        std::shared_ptr<IncomingBytes> incoming;
        std::shared_ptr<HeldAnswer> held;
        std::uint64_t total = 0;
        // False for a call of open length until its last chunk came.
        bool total_known = true;
        std::uint64_t received = 0;
        std::set<std::uint64_t> arrived;  // chunk offsets
    };
    std::map<std::string, Upload> calls;
    // Calls that failed part way: their chunks still on the way are refused, not taken anew.
    std::set<std::string> failed;
    // Calls answered before all their chunks came: the rest are taken and dropped.
    std::set<std::string> answered;
};

namespace {

std::string chunk_error(const char* what) {
    return error_text(std::string("IPC byte request: ") + what);
}

// A new call in chunks: room made for its parts, or, for a command that takes its bytes as
// they arrive, the command started. Answers the refusal when the call cannot be taken.
std::optional<std::string> start_upload(ChannelState& channel, const Call& call, ByteUploads::Upload& upload) {
    const std::vector<std::uint64_t>& sizes = call.parts;
    if (channel.uploads->calls.size() >= kMaxUploads) return chunk_error("too many calls are sending bytes at once");
    const bool streams = channel.streams_bytes && channel.streams_bytes(call.command);
    if (call.open) {
        // Only a command that writes bytes as they come can start before their size is known.
        if (!streams) return chunk_error(kOpenNotTaken);
        upload.total_known = false;
        upload.incoming = IncomingBytes::create_open();
    } else {
        std::uint64_t total = 0;
        for (std::uint64_t part : sizes) total += std::min(part, kMaxUploadBytes + 1);
        if (total > kMaxUploadBytes) return chunk_error("the bytes of one call are too many");
        upload.total = total;
        if (sizes.size() == 1 && streams) {
            upload.incoming = IncomingBytes::create(total);
        } else {
            try {
                for (std::uint64_t part : sizes) upload.parts.emplace_back(part);
            } catch (const std::bad_alloc&) {
                return chunk_error("no memory for the bytes of this call");
            }
        }
    }
    upload.call = call;
    if (upload.incoming) upload.held = std::make_shared<HeldAnswer>();
    return std::nullopt;
}

// Whether a chunk of a call of open length may stand where it says: full but for the last,
// none after the last, and all within the bytes one call may carry.
bool fits_open(const ByteUploads::Upload& upload, const Chunk& chunk, std::uint64_t length) {
    if (length == 0 || length > chunk.size || (!chunk.last && length != chunk.size)) return false;
    if (chunk.at > kMaxUploadBytes || length > kMaxUploadBytes - chunk.at) return false;
    if (upload.total_known) return !chunk.last && chunk.at + length <= upload.total;
    return !chunk.last || upload.arrived.empty() || *upload.arrived.rbegin() < chunk.at;
}

void take_chunk(ChannelState& channel, std::unique_ptr<SchemeSink> sink, Call call, WebKitURISchemeRequest* request) {
    const std::string key = call.chunk->id;
    const std::uint64_t offset = call.chunk->at;
    const std::uint64_t step = call.chunk->size;

    if (!channel.uploads) channel.uploads = std::make_shared<ByteUploads>();
    auto& calls = channel.uploads->calls;
    auto& failed = channel.uploads->failed;
    if (failed.contains(key)) {
        sink->finish(kErrorValue, chunk_error("a chunk does not fit its call"));
        return;
    }
    if (channel.uploads->answered.contains(key)) {
        sink->finish(kChunkTaken, "null");
        return;
    }
    auto found = calls.find(key);
    if (found == calls.end()) {
        ByteUploads::Upload upload;
        if (auto refused = start_upload(channel, call, upload)) {
            sink->finish(kErrorValue, *refused);
            return;
        }
        Node args = call.args;
        std::size_t placed = 0;
        if (upload.incoming && (!place_incoming(args, upload.incoming, placed) || placed != 1)) {
            sink->finish(kErrorValue, error_text("IPC byte request: each part must stand in the arguments once"));
            return;
        }
        const std::string command = call.command;
        found = calls.emplace(key, std::move(upload)).first;
        if (found->second.incoming)
            dispatch(channel, command, std::move(args), std::make_unique<HeldSink>(found->second.held), true);
    }
    ByteUploads::Upload& upload = found->second;
    bool fits = same_call(upload.call, call) && offset % step == 0 && !upload.arrived.contains(offset);
    GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
    // A piece of bytes that are taken as they arrive is read into a buffer of its own.
    std::vector<Bytes> piece;
    std::uint64_t length = 0;
    bool read = false;
    if (fits && upload.call.open) {
        auto whole = read_body(body, step);
        length = whole ? whole->size() : 0;
        read = whole && fits_open(upload, *call.chunk, length);
        if (read) piece.push_back(std::move(*whole));
    } else if (fits) {
        length = offset < upload.total ? std::min(step, upload.total - offset) : 0;
        const auto available = body_size(body);
        if (upload.incoming) piece.emplace_back(length);
        read = length > 0 && (!available || *available == length) &&
               (upload.incoming ? read_into(body, piece, 0, length) : read_into(body, upload.parts, offset, length)) &&
               (available || at_end(body));
    }
    if (body) g_object_unref(body);
    if (!read) {
        if (upload.incoming) upload.incoming->abandon();
        calls.erase(found);
        if (failed.size() >= 256) failed.clear();
        failed.insert(key);
        sink->finish(kErrorValue, chunk_error("a chunk does not fit its call"));
        return;
    }
    upload.arrived.insert(offset);
    upload.received += length;
    if (call.chunk->last) {
        upload.total = offset + length;
        upload.total_known = true;
        upload.incoming->ends_at(upload.total);
    }
    const bool complete = upload.total_known && upload.received == upload.total;
    if (upload.incoming) {
        upload.incoming->put(offset, std::move(piece.front()));
        const std::shared_ptr<HeldAnswer> held = upload.held;
        if (held->ready) {
            held->ready(*sink);
        } else if (!complete) {
            sink->finish(kChunkTaken, "null");
            return;
        } else {
            held->waiting = std::move(sink);
        }
        calls.erase(found);
        auto& answered = channel.uploads->answered;
        if (answered.size() >= 256) answered.clear();
        answered.insert(key);
        return;
    }
    if (!complete) {
        sink->finish(kChunkTaken, "null");
        return;
    }
    ByteUploads::Upload done = std::move(upload);
    calls.erase(found);
    run_call(channel, std::move(sink), std::move(done.call), std::move(done.parts));
}

}  // namespace

void take_byte_request(const std::shared_ptr<ChannelState>& channel, WebKitURISchemeRequest* request) {
    auto sink = std::make_unique<SchemeSink>(channel, request);
    if (!channel->open) return;
    if (!from_own_page(*channel, request)) {
        sink->finish(kRefused, error_text("IPC refused: the request does not come from the application's page"));
        return;
    }
    auto call = read_call(header(request, kByteRoadCallHeader));
    if (!call) {
        sink->finish(kErrorValue, call.error());
        return;
    }
    if (call->chunk) {
        take_chunk(*channel, std::move(sink), std::move(*call), request);
        return;
    }
    GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
    auto read = read_parts(body, call->parts);
    if (body) g_object_unref(body);
    if (!read) {
        sink->finish(kErrorValue, error_text("IPC byte request: the body does not match its parts"));
        return;
    }
    run_call(*channel, std::move(sink), std::move(*call), std::move(*read));
}

}  // namespace sorumika::shell
