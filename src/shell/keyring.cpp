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
constexpr const char* kTimedOut = "keychain: the keyring did not answer within 10 seconds";
constexpr const char* kLocked = "keychain: the keyring is locked";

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
        return std::string("keychain: ") + (error != nullptr ? error->message : "unknown error");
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

// A fresh connection for every operation; the service object is not shared between calls.
SecretService* open_service(const Deadline& deadline, GError** error) {
    return secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION,
                                    deadline.cancellable(), error);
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

class SecretServiceKeychain final : public KeychainOps {
public:
    Result<std::optional<std::string>> get(const std::string& name) override {
        Deadline deadline;
        g_autoptr(GError) error = nullptr;
        g_autoptr(SecretService) service = open_service(deadline, &error);
        if (service == nullptr) return fail(deadline.error_text(error));
        g_autolist(SecretItem) items = find_items(service, name, SECRET_SEARCH_LOAD_SECRETS, deadline, &error);
        if (error != nullptr) return fail(deadline.error_text(error));
        if (items == nullptr) return std::optional<std::string>();

        for (GList* node = items; node != nullptr; node = node->next) {
            SecretItem* item = SECRET_ITEM(node->data);
            if (secret_item_get_locked(item)) continue;
            g_autoptr(SecretValue) value = secret_item_get_secret(item);
            if (value == nullptr) {
                if (!secret_item_load_secret_sync(item, deadline.cancellable(), &error))
                    return fail(deadline.error_text(error));
                value = secret_item_get_secret(item);
            }
            if (value == nullptr) return std::optional<std::string>(std::string());
            gsize length = 0;
            const gchar* bytes = secret_value_get(value, &length);
            return std::optional<std::string>(std::string(bytes, length));
        }
        return fail(kLocked);
    }

    std::optional<std::string> set(const std::string& name, const std::string& value) override {
        Deadline deadline;
        g_autoptr(GError) error = nullptr;
        g_autoptr(SecretService) service = open_service(deadline, &error);
        if (service == nullptr) return deadline.error_text(error);
        g_autolist(SecretItem) items = find_items(service, name, SECRET_SEARCH_NONE, deadline, &error);
        if (error != nullptr) return deadline.error_text(error);
        g_autoptr(SecretValue) secret = secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain");

        // Replace the password of every unlocked copy of the entry, so any of them reads the same.
        bool replaced = false;
        for (GList* node = items; node != nullptr; node = node->next) {
            SecretItem* item = SECRET_ITEM(node->data);
            if (secret_item_get_locked(item)) continue;
            if (!secret_item_set_secret_sync(item, secret, deadline.cancellable(), &error))
                return deadline.error_text(error);
            replaced = true;
        }
        if (replaced) return std::nullopt;

        g_autoptr(SecretCollection) collection = secret_collection_for_alias_sync(
            service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, deadline.cancellable(), &error);
        if (error != nullptr) return deadline.error_text(error);
        if (collection == nullptr) return std::string("keychain: there is no default keyring");
        if (secret_collection_get_locked(collection)) return std::string(kLocked);

        const std::string label = std::string(app_info::kProductName) + " " + name;
        g_autoptr(GHashTable) attributes = entry_attributes(name);
        g_autoptr(SecretItem) created =
            secret_item_create_sync(collection, nullptr, attributes, label.c_str(), secret,
                                    SECRET_ITEM_CREATE_REPLACE, deadline.cancellable(), &error);
        if (created == nullptr) return deadline.error_text(error);
        return std::nullopt;
    }

    std::optional<std::string> clear(const std::string& name) override {
        Deadline deadline;
        g_autoptr(GError) error = nullptr;
        g_autoptr(SecretService) service = open_service(deadline, &error);
        if (service == nullptr) return deadline.error_text(error);
        g_autolist(SecretItem) items = find_items(service, name, SECRET_SEARCH_NONE, deadline, &error);
        if (error != nullptr) return deadline.error_text(error);
        for (GList* node = items; node != nullptr; node = node->next) {
            SecretItem* item = SECRET_ITEM(node->data);
            if (secret_item_get_locked(item)) return std::string(kLocked);
            if (!secret_item_delete_sync(item, deadline.cancellable(), &error)) return deadline.error_text(error);
        }
        return std::nullopt;
    }
};

}  // namespace

std::shared_ptr<KeychainOps> secret_service_keychain() {
    static const auto keychain = std::make_shared<SecretServiceKeychain>();
    return keychain;
}

}  // namespace sorumika::shell
