#include "shell/keyring.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <libsecret/secret.h>

#include "app_info.h"

namespace sorumika::shell {
namespace {

constexpr std::chrono::seconds kTimeLimit{10};
constexpr const char* kTimedOut = "keyring: the keyring did not answer within 10 seconds";
constexpr const char* kLocked = "keyring: the keyring is locked";

// Cancels the calls of one operation when the keyring does not answer in time: a Secret Service
// that waits on a prompt nobody can see would otherwise block the caller for good.
class Deadline {
public:
    Deadline() : cancellable_(g_cancellable_new()), watcher_([this] { watch(); }) {}
    ~Deadline() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        watcher_.join();
        g_object_unref(cancellable_);
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    GCancellable* cancellable() const { return cancellable_; }

    std::string error_text(const GError* error) const {
        if (g_cancellable_is_cancelled(cancellable_)) return kTimedOut;
        return std::string("keyring: ") + (error != nullptr ? error->message : "unknown error");
    }

private:
    void watch() {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, kTimeLimit, [this] { return done_; })) g_cancellable_cancel(cancellable_);
    }

    GCancellable* cancellable_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    std::thread watcher_;  // last: it starts once everything above exists
};

GHashTable* entry_attributes(const std::string& name) {
    GHashTable* attributes = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    g_hash_table_insert(attributes, g_strdup("service"), g_strdup(app_info::kIdentifier));
    g_hash_table_insert(attributes, g_strdup("account"), g_strdup(name.c_str()));
    return attributes;
}

// Opening a Secret Service connection negotiates an encrypted session, which costs far more
// than the read itself, so one connection is kept and shared; every operation still reads
// the keyring anew. A connection that fails (the keyring daemon restarted, the bus went away)
// is dropped and the operation tried once more on a fresh one.
class ServiceConnection {
public:
    // A new reference to the shared connection, opened when there is none.
    SecretService* acquire(const Deadline& deadline, GError** error) {
        std::lock_guard lock(mutex_);
        if (service_ == nullptr)
            service_ = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION,
                                                deadline.cancellable(), error);
        return service_ == nullptr ? nullptr : SECRET_SERVICE(g_object_ref(service_));
    }

    void drop(SecretService* failed) {
        std::lock_guard lock(mutex_);
        if (service_ == failed && service_ != nullptr) {
            g_object_unref(service_);
            service_ = nullptr;
        }
    }

private:
    std::mutex mutex_;
    SecretService* service_ = nullptr;
};

ServiceConnection& shared_connection() {
    static ServiceConnection* connection = new ServiceConnection();  // lives until exit
    return *connection;
}

// A failure of the connection itself rather than of the keyring's answer.
bool connection_failed(const GError* error) {
    return error != nullptr && (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR) &&
           !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

// Runs `operation(service)` on the shared connection, and once more on a fresh one when the
// connection itself failed. The operation reports a failure by setting `*error`.
template <class Operation>
void with_service(const Deadline& deadline, GError** error, Operation&& operation) {
    for (int attempt = 0;; ++attempt) {
        g_autoptr(SecretService) service = shared_connection().acquire(deadline, error);
        if (service == nullptr) return;
        operation(service);
        if (attempt > 0 || !connection_failed(*error)) return;
        shared_connection().drop(service);
        g_clear_error(error);
    }
}

// Items are matched by their two attributes only (no schema name), so an entry made by
// another tool with the same attributes is the same entry. Locked items are listed, never
// unlocked: unlocking would ask the user through a prompt.
GList* find_items(SecretService* service, const std::string& name, SecretSearchFlags flags,
                  const Deadline& deadline, GError** error) {
    g_autoptr(GHashTable) attributes = entry_attributes(name);
    return secret_service_search_sync(service, nullptr, attributes,
                                      static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | flags),
                                      deadline.cancellable(), error);
}

// What one keyring operation met, apart from failures reported through GError.
enum class Outcome { done, locked, no_default_keyring };

Outcome read_entry(SecretService* service, const std::string& name, const Deadline& deadline, GError** error,
                   std::optional<std::string>& secret) {
    g_autolist(SecretItem) items = find_items(service, name, SECRET_SEARCH_LOAD_SECRETS, deadline, error);
    if (*error != nullptr || items == nullptr) return Outcome::done;
    for (GList* node = items; node != nullptr; node = node->next) {
        SecretItem* item = SECRET_ITEM(node->data);
        if (secret_item_get_locked(item)) continue;
        g_autoptr(SecretValue) value = secret_item_get_secret(item);
        if (value == nullptr) {
            if (!secret_item_load_secret_sync(item, deadline.cancellable(), error)) return Outcome::done;
            value = secret_item_get_secret(item);
        }
        if (value == nullptr) {
            secret = std::string();
            return Outcome::done;
        }
        gsize length = 0;
        const gchar* bytes = secret_value_get(value, &length);
        secret = std::string(bytes, length);
        return Outcome::done;
    }
    return Outcome::locked;
}

Outcome write_entry(SecretService* service, const std::string& name, const std::string& value,
                    const Deadline& deadline, GError** error) {
    g_autolist(SecretItem) items = find_items(service, name, SECRET_SEARCH_NONE, deadline, error);
    if (*error != nullptr) return Outcome::done;
    g_autoptr(SecretValue) secret = secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain");

    // Replace the password of every unlocked copy of the entry, so any of them reads the same.
    bool replaced = false;
    for (GList* node = items; node != nullptr; node = node->next) {
        SecretItem* item = SECRET_ITEM(node->data);
        if (secret_item_get_locked(item)) continue;
        if (!secret_item_set_secret_sync(item, secret, deadline.cancellable(), error)) return Outcome::done;
        replaced = true;
    }
    if (replaced) return Outcome::done;

    g_autoptr(SecretCollection) collection = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, deadline.cancellable(), error);
    if (*error != nullptr) return Outcome::done;
    if (collection == nullptr) return Outcome::no_default_keyring;
    if (secret_collection_get_locked(collection)) return Outcome::locked;

    const std::string label = std::string(app_info::kProductName) + " " + name;
    g_autoptr(GHashTable) attributes = entry_attributes(name);
    g_autoptr(SecretItem) created = secret_item_create_sync(collection, nullptr, attributes, label.c_str(), secret,
                                                            SECRET_ITEM_CREATE_REPLACE, deadline.cancellable(), error);
    return Outcome::done;
}

Outcome delete_entry(SecretService* service, const std::string& name, const Deadline& deadline, GError** error) {
    g_autolist(SecretItem) items = find_items(service, name, SECRET_SEARCH_NONE, deadline, error);
    if (*error != nullptr) return Outcome::done;
    for (GList* node = items; node != nullptr; node = node->next) {
        SecretItem* item = SECRET_ITEM(node->data);
        if (secret_item_get_locked(item)) return Outcome::locked;
        if (!secret_item_delete_sync(item, deadline.cancellable(), error)) return Outcome::done;
    }
    return Outcome::done;
}

class SecretServiceKeychain final : public KeychainOps {
public:
    Result<std::optional<std::string>> get(const std::string& name) override {
        Deadline deadline;
        g_autoptr(GError) error = nullptr;
        std::optional<std::string> secret;
        Outcome outcome = Outcome::done;
        with_service(deadline, &error, [&](SecretService* service) {
            secret.reset();
            outcome = read_entry(service, name, deadline, &error, secret);
        });
        if (error != nullptr) return fail(deadline.error_text(error));
        if (outcome == Outcome::locked) return fail(kLocked);
        return secret;
    }

    std::optional<std::string> set(const std::string& name, const std::string& value) override {
        Deadline deadline;
        g_autoptr(GError) error = nullptr;
        Outcome outcome = Outcome::done;
        with_service(deadline, &error,
                     [&](SecretService* service) { outcome = write_entry(service, name, value, deadline, &error); });
        return error_text(deadline, error, outcome);
    }

    std::optional<std::string> clear(const std::string& name) override {
        Deadline deadline;
        g_autoptr(GError) error = nullptr;
        Outcome outcome = Outcome::done;
        with_service(deadline, &error,
                     [&](SecretService* service) { outcome = delete_entry(service, name, deadline, &error); });
        return error_text(deadline, error, outcome);
    }

private:
    static std::optional<std::string> error_text(const Deadline& deadline, const GError* error, Outcome outcome) {
        if (error != nullptr) return deadline.error_text(error);
        if (outcome == Outcome::locked) return std::string(kLocked);
        if (outcome == Outcome::no_default_keyring) return std::string("keyring: there is no default keyring");
        return std::nullopt;
    }
};

}  // namespace

std::shared_ptr<KeychainOps> secret_service_keychain() {
    static const auto keychain = std::make_shared<SecretServiceKeychain>();
    return keychain;
}

}  // namespace sorumika::shell
