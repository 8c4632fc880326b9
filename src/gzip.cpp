#include "gzip.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>

namespace sorumika::gzip {
namespace {

constexpr const char* kCannotCompress = "メモリが足りず、ファイルを読み込めません";
// Project text at level 2: about 17 ms a part of 8 MiB and 16 times smaller, as fast as level 1
// (14.5 times); from level 3 on the time grows faster than the size shrinks.
constexpr int kLevel = 2;
// The largest window, with 16 added: a gzip header and trailer instead of zlib's.
constexpr int kGzipWindowBits = 15 + 16;
constexpr int kMemLevel = 8;
// zlib counts in unsigned int: larger inputs go in pieces.
constexpr std::size_t kMaxStep = 1u << 30;

// Frees zlib's state however the compression ends.
struct Stream {
    z_stream z{};
    bool ready = false;
    ~Stream() {
        if (ready) deflateEnd(&z);
    }
};

}  // namespace

Result<std::string> compress(std::string_view bytes) {
    Stream stream;
    if (deflateInit2(&stream.z, kLevel, Z_DEFLATED, kGzipWindowBits, kMemLevel, Z_DEFAULT_STRATEGY) != Z_OK)
        return fail(kCannotCompress);
    stream.ready = true;
    // Text of a project shrinks ten to twenty times; the buffer grows when it does not.
    std::string out(std::max<std::size_t>(bytes.size() / 8, 4096), '\0');
    std::size_t in_at = 0;
    std::size_t out_at = 0;
    for (;;) {
        if (out_at == out.size()) out.resize(out.size() * 2);
        const std::size_t in_step = std::min(bytes.size() - in_at, kMaxStep);
        const std::size_t out_step = std::min(out.size() - out_at, kMaxStep);
        stream.z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + in_at));
        stream.z.avail_in = static_cast<uInt>(in_step);
        stream.z.next_out = reinterpret_cast<Bytef*>(out.data() + out_at);
        stream.z.avail_out = static_cast<uInt>(out_step);
        const bool last = in_at + in_step == bytes.size();
        const int status = ::deflate(&stream.z, last ? Z_FINISH : Z_NO_FLUSH);
        in_at += in_step - stream.z.avail_in;
        out_at += out_step - stream.z.avail_out;
        if (status == Z_STREAM_END) break;
        // Z_BUF_ERROR only says no progress was possible: the output was full.
        if (status != Z_OK && status != Z_BUF_ERROR) return fail(kCannotCompress);
    }
    out.resize(out_at);
    out.shrink_to_fit();
    return out;
}

}  // namespace sorumika::gzip
