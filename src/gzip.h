#pragma once
// Bytes made smaller for the trip to the page: one gzip stream, which the page's
// DecompressionStream("gzip") inflates. Its CRC-32 and length make any damage on the way an
// error in the page rather than other bytes.
#include <string>
#include <string_view>

#include "result.h"

namespace sorumika::gzip {

// `bytes` as one complete gzip stream at one of zlib's fast levels; fails only when zlib cannot
// have its memory.
Result<std::string> compress(std::string_view bytes);

}  // namespace sorumika::gzip
