/*
 * Gives json_record's refusal wording and string reading to json_read's callers, wrapping the
 * message in a Failure.
 */
#include "json_read.h"

#include "json_record.h"

namespace sorumika::json_read {

Failure<> invalid_type(const Node& found, std::string_view expected) {
    return fail(json_record::wrong_type(found, expected));
}

Result<std::string> string(const Node& v) {
    return json_record::read_string(v);
}

}  // namespace sorumika::json_read
