// INTERIM on the relay branch: normalize_token until the secret-store module lands.
#include <string>

#include "token.h"

namespace sorumika {

// The text is trimmed through the view alone, so nothing is copied until the accepted key is
// returned. Blank input gets its own message.
NormalizedToken normalize_token(std::string_view pasted) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!pasted.empty() && space(pasted.front())) pasted.remove_prefix(1);
    while (!pasted.empty() && space(pasted.back())) pasted.remove_suffix(1);
    if (pasted.empty()) return {std::nullopt, "鍵が空です"};
    std::size_t length = 0, outside = 0;
    for (unsigned char c : pasted) {
        // UTF-8 continuation bytes are skipped, so both counts are in characters: the three bytes
        // of "鍵" add one, not three.
        if ((c & 0xC0) == 0x80) continue;
        ++length;
        // The range starts above the space, so a blank left inside the key counts as outside.
        if (c < 0x21 || c > 0x7E) ++outside;
    }
    if (outside > 0)
        return {std::nullopt, "鍵に英数字と記号以外の文字（空白・絵文字など）が " + std::to_string(outside) +
                                  " 文字入っています。コピーし直してください"};
    if (length < 16 || length > 512)
        return {std::nullopt, "鍵の長さが " + std::to_string(length) + " 文字です（16〜512 文字のはず）。コピーし直してください"};
    return {std::string(pasted), {}};
}

}  // namespace sorumika
