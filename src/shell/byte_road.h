#pragma once
// The IPC channel's byte road: bytes cross as the raw body of a request to the page's own
// origin (POST sorumika://app/ipc), not as Base64 inside a JSON text.
//
// The request carries the call in its header "X-SoruMika-Call": the percent-encoded JSON text
// {"cmd":…, "args":{…}, "parts":[n₀, n₁, …]}. The body is the parts' bytes one after another;
// in `args`, each {"$bytes": i} stands for part i and is replaced by the raw bytes (a JSON
// binary value) before the command runs. Bytes too many for one request come in chunks of one
// size, a few on the way at once, each request carrying the same call and beside it
// "chunk": {"id": one id for the call, "at": the chunk's offset in the parts, "size": the chunk
// size}; every chunk but the one that completes the call is answered 202 at once, and that one
// runs the command. A command that takes its one byte argument as it arrives (a save to a
// file) runs from the first chunk on instead, reading the chunks as they come; its answer goes
// out on the chunk that completes the bytes, or, when it answers first (a cancelled dialog), on
// the next chunk to arrive, the rest being taken and dropped. Such a command may also take bytes
// the page is still writing, whose size nobody knows yet: the call then says "open": true
// instead of "parts", every chunk is of the full size but the one marked "last": true in its
// "chunk", and that one says where the bytes end. In WebKit a request's body is copied several times over
// on its way; in chunks, those copies stay small and the whole goes faster. The answer is the command's JSON text:
// status 200 for a value, 422 for an error value, 403 when the request is refused. A value of bytes comes raw
// (X-SoruMika-Answer "bytes"), and a record holding bytes (a relayed answer) as its bytes raw with the record in a
// header (X-SoruMika-Answer "record").
//
// Only the application's page may use it: the request must come from the channel's view while
// it shows a page of the channel's origin, as a POST without a foreign Origin and with the call
// header (which a page of another origin cannot send without a preflight, and preflights are
// refused).
#include <memory>

#include <webkit2/webkit2.h>

namespace sorumika::shell {

struct ChannelState;

inline constexpr const char* kByteRoadCallHeader = "X-SoruMika-Call";
inline constexpr const char* kByteRoadAnswerHeader = "X-SoruMika-Answer";
// With X-SoruMika-Answer "record": the percent-encoded JSON record whose {"$bytes":0} the
// answer's raw body fills.
inline constexpr const char* kByteRoadRecordHeader = "X-SoruMika-Record";
// The number of bytes of a raw answer (the scheme's answers carry no Content-Length).
inline constexpr const char* kByteRoadLengthHeader = "X-SoruMika-Length";

void take_byte_request(const std::shared_ptr<ChannelState>& channel, WebKitURISchemeRequest* request);

}  // namespace sorumika::shell
