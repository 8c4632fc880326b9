#include "command_result.h"

#include "base64.h"

namespace sorumika {

std::string CommandResult::text() const {
    if (!bytes) return json;
    // Base64 needs no escaping inside a JSON string; built in place, as answers reach a GB.
    return base64::encode_between('"', *bytes, '"');
}

}  // namespace sorumika
