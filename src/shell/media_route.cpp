/*
 * Answers a WebKit scheme request with a slice of an open file, through a small GInputStream
 * subclass. finish_media_request moves the descriptor into a new stream and hands that to the
 * response; the reader then pulls bytes, each read advancing the offset and shrinking the count
 * left until it reaches zero. The stream owns the descriptor and gives it up on close or, failing
 * that, on finalize. Answers other than 200 and 206 get an empty memory stream instead.
 */
#include "shell/media_route.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <unistd.h>

#include <gio/gio.h>

namespace sorumika::shell {
namespace {

// An input stream over [start, start + length) of an open file, read with pread in whatever
// pieces the reader asks for. GIO runs its reads on a worker thread, so the main loop never waits
// on the disk.
struct PieceStream {
    // Must stay the first member: GObject treats a pointer to the instance as a pointer to its
    // parent, and the casts below rely on that.
    GInputStream parent;
    int fd;
    guint64 offset;
    guint64 left;
};
struct PieceStreamClass {
    GInputStreamClass parent_class;
};

G_DEFINE_TYPE(PieceStream, piece_stream, G_TYPE_INPUT_STREAM)

gssize piece_stream_read(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable, GError** error) {
    auto* self = reinterpret_cast<PieceStream*>(stream);
    if (g_cancellable_set_error_if_cancelled(cancellable, error)) return -1;
    // With 100 bytes left and 4096 asked for, want is 100. Once nothing is left the read returns
    // 0, which GIO takes as the end of the stream even if the file goes on.
    const gsize want = static_cast<gsize>(std::min<guint64>(count, self->left));
    if (want == 0) return 0;
    for (;;) {
        const ssize_t n = ::pread(self->fd, buffer, want, static_cast<off_t>(self->offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            g_set_error(error, G_IO_ERROR, g_io_error_from_errno(errno), "read failed");
            return -1;
        }
        if (n == 0) {
            // The file was cut short since it was opened: the answer cannot hold what it promised.
            g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, "file ended early");
            return -1;
        }
        // pread may deliver less than asked: 60 of 100 bytes move the offset on by 60 and leave 40
        // for the next call.
        self->offset += static_cast<guint64>(n);
        self->left -= static_cast<guint64>(n);
        return n;
    }
}

gboolean piece_stream_close(GInputStream* stream, GCancellable*, GError**) {
    auto* self = reinterpret_cast<PieceStream*>(stream);
    if (self->fd >= 0) ::close(self->fd);
    // The mark keeps finalize from closing the same number again, which by then could belong to
    // another open file.
    self->fd = -1;
    return TRUE;
}

void piece_stream_finalize(GObject* object) {
    auto* self = reinterpret_cast<PieceStream*>(object);
    if (self->fd >= 0) ::close(self->fd);
    self->fd = -1;
    G_OBJECT_CLASS(piece_stream_parent_class)->finalize(object);
}

void piece_stream_class_init(PieceStreamClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = piece_stream_finalize;
    G_INPUT_STREAM_CLASS(klass)->read_fn = piece_stream_read;
    G_INPUT_STREAM_CLASS(klass)->close_fn = piece_stream_close;
}

void piece_stream_init(PieceStream* self) {
    // GObject hands over zeroed memory, and 0 is a valid descriptor, so "none" has to be set
    // explicitly.
    self->fd = -1;
    self->offset = 0;
    self->left = 0;
}

GInputStream* piece_stream_new(UniqueFd fd, guint64 offset, guint64 length) {
    auto* self = static_cast<PieceStream*>(g_object_new(piece_stream_get_type(), nullptr));
    self->fd = fd.release();
    self->offset = offset;
    self->left = length;
    return G_INPUT_STREAM(self);
}

const char* reason_of(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 206:
            return "Partial Content";
        case 403:
            return "Forbidden";
        case 416:
            return "Range Not Satisfiable";
        default:
            return "Not Found";
    }
}

}  // namespace

void finish_media_request(WebKitURISchemeRequest* request, chapter_media::Served answer) {
    const bool serving = answer.status == 200 || answer.status == 206;
    // A refusal announces zero bytes, matching its empty stream.
    const guint64 length = serving ? answer.piece.length : 0;
    GInputStream* stream =
        serving ? piece_stream_new(std::move(answer.file), answer.piece.start, length) : g_memory_input_stream_new();
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(length));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), reason_of(answer.status));
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    if (serving) {
        webkit_uri_scheme_response_set_content_type(response, "audio/wav");
        soup_message_headers_append(headers, "Accept-Ranges", "bytes");
        soup_message_headers_append(headers, "Content-Length", std::to_string(length).c_str());
        // Each listen gets its own token; what stands behind one may be rewritten by a new run.
        soup_message_headers_append(headers, "Cache-Control", "no-store");
    }
    // Stands outside the serving branch so that a refusal such as 416 can carry the header too; an
    // empty string means there is none to send.
    if (!answer.piece.content_range.empty())
        soup_message_headers_append(headers, "Content-Range", answer.piece.content_range.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response);
    // The response keeps its own reference to the stream, and the request its own to the response,
    // so only the references made here are dropped.
    g_object_unref(response);
    g_object_unref(stream);
}

}  // namespace sorumika::shell
