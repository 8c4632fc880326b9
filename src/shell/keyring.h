#pragma once
// The keyring steps behind the secret stores: one generic item per entry, found by the
// attributes service = the application identifier and account = the entry name. A secret read
// is kept in memory, and each call first makes sure nothing changed it since (a signal of the
// keyring, its item's modification time, or GNOME Keyring's file of the collection), so a
// secret changed by another program is seen by the very next call.
#include <memory>
#include <optional>
#include <string>

#include "result.h"

namespace sorumika::shell {

class KeychainOps {
  public:
    virtual ~KeychainOps() = default;
    // The stored text exactly as stored; nullopt when there is no such item.
    virtual Result<std::optional<std::string>> get(const std::string& name) = 0;
    // Adds the item or replaces its password.
    virtual Result<void> set(const std::string& name, const std::string& value) = 0;
    // Deletes the item; an item that is not there counts as deleted.
    virtual Result<void> clear(const std::string& name) = 0;
};

// The desktop's Secret Service through libsecret. Errors read "keyring: " and the library's
// message. It never shows a prompt (a locked keyring is an error, not an unlock dialog) and
// gives up after a time-out, so no call can hang the program.
std::shared_ptr<KeychainOps> secret_service_keychain();

// Opens the shared Secret Service connection and its encrypted session ahead of the first
// read, whose key exchange would otherwise be waited for. Reads no secret; a failure is left
// for the first real call to meet (it tries anew). Blocks up to the time-out: not on the main thread.
void open_keyring_session();

}  // namespace sorumika::shell
