#include "shell/keyring.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include <libsecret/secret.h>

#include "app_info.h"
#include "shell/keyring_store_file.h"

namespace sorumika::shell {
namespace {

constexpr std::chrono::seconds kTimeLimit{10};
constexpr const char* kServiceName = "org.freedesktop.secrets";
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

    // A new reference to the shared connection when one is open, else nullptr (nothing is opened).
    SecretService* current() {
        std::lock_guard lock(mutex_);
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
GList* find_items(SecretService* service, const std::string& name, SecretSearchFlags flags, const Deadline& deadline,
                  GError** error) {
    g_autoptr(GHashTable) attributes = entry_attributes(name);
    return secret_service_search_sync(service, nullptr, attributes,
                                      static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | flags), deadline.cancellable(),
                                      error);
}

// Counts the moments a kept secret may have gone stale: every signal the Secret Service sends
// (an item created, changed or deleted, a collection locked or changed), the service changing
// hands, and the program's own writes. The filter sees each message as it is read from the
// bus, in order, so once a call over the same connection has been answered, every signal sent
// before that answer has been counted.
class ChangeWatch {
  public:
    std::uint64_t generation() const { return generation_.load(); }
    void changed() { ++generation_; }

    // Watches the connection the service talks over; a new connection starts afresh.
    void watch(GDBusConnection* connection) {
        std::lock_guard lock(mutex_);
        if (connection == watched_) return;
        if (watched_ != nullptr) {
            g_dbus_connection_remove_filter(watched_, filter_id_);
            g_object_unref(watched_);
        }
        watched_ = G_DBUS_CONNECTION(g_object_ref(connection));
        filter_id_ = g_dbus_connection_add_filter(watched_, on_message, this, nullptr);
        // The bus sends the signals only on these rules; the filter counts them, no handler runs.
        // The rules are asked for before any later call on the connection, so they hold for it.
        for (const char* rule : {"type='signal',sender='org.freedesktop.secrets'",
                                 "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
                                 "member='NameOwnerChanged',arg0='org.freedesktop.secrets'"})
            g_dbus_connection_call(watched_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                   "AddMatch", g_variant_new("(s)", rule), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                                   nullptr, nullptr);
        changed();
    }

  private:
    static GDBusMessage* on_message(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer self) {
        if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_SIGNAL &&
            is_service_signal(message))
            static_cast<ChangeWatch*>(self)->changed();
        return message;
    }

    static bool is_service_signal(GDBusMessage* message) {
        const gchar* path = g_dbus_message_get_path(message);
        if (path != nullptr && g_str_has_prefix(path, "/org/freedesktop/secrets")) return true;
        const gchar* member = g_dbus_message_get_member(message);
        if (member == nullptr || std::strcmp(member, "NameOwnerChanged") != 0) return false;
        GVariant* body = g_dbus_message_get_body(message);
        if (body == nullptr || !g_variant_is_of_type(body, G_VARIANT_TYPE("(sss)"))) return false;
        const gchar* name = nullptr;
        g_variant_get_child(body, 0, "&s", &name);
        return std::strcmp(name, kServiceName) == 0;
    }

    std::mutex mutex_;
    GDBusConnection* watched_ = nullptr;
    guint filter_id_ = 0;
    std::atomic<std::uint64_t> generation_{0};
};

ChangeWatch& change_watch() {
    static ChangeWatch* watch = new ChangeWatch();  // lives until exit: the filter points at it
    return *watch;
}

// A secret as last read, with what tells whether it is still the stored one.
struct Kept {
    std::optional<std::string> secret;
    std::string item_path;   // the item it was read from; "" when there was none
    guint64 modified = 0;    // the item's last-modified time (whole seconds) at the read
    gint64 read_second = 0;  // when the read began (whole seconds)
    std::uint64_t generation = 0;
    // GNOME Keyring's file of the item's collection ("" when there is none) and the daemon
    // that writes it; `stamp` is the file as it was before the keyring last said the secret
    // was current, so while the file keeps that stamp nothing has changed the secret.
    std::string store_file;
    pid_t daemon = 0;
    std::optional<keyring_store_file::Stamp> stamp;
};

// A stamp counts only when the file was last written at least a second before it was taken:
// file times move in clock ticks, so a write just after the stamp could otherwise leave the
// same time behind (and the same size).
constexpr gint64 kStampAgeNs = 1'000'000'000;

bool stamp_settled(const keyring_store_file::Stamp& stamp, gint64 taken_ns, guint64 item_modified) {
    return stamp.modified_ns <= taken_ns - kStampAgeNs && stamp.changed_ns <= taken_ns - kStampAgeNs &&
           // the file was written no earlier than the item's last change, as its store would be
           stamp.modified_ns / 1'000'000'000 >= static_cast<gint64>(item_modified);
}

// The bus connection a Secret Service proxy talks over.
GDBusConnection* bus_of(SecretService* service) {
    return g_dbus_proxy_get_connection(G_DBUS_PROXY(service));
}

// The process that owns the Secret Service's name on the bus, or 0.
pid_t service_process(GDBusConnection* connection) {
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetConnectionUnixProcessID", g_variant_new("(s)", kServiceName), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
        static_cast<int>(std::chrono::milliseconds(kTimeLimit).count()), nullptr, &error);
    if (reply == nullptr) return 0;
    guint32 pid = 0;
    g_variant_get(reply, "(u)", &pid);
    return static_cast<pid_t>(pid);
}

// Whether the item is unchanged since `kept` was read. Writing a secret into an existing item
// sends no signal, so the item's modification time is asked each time; as it counts whole
// seconds, a read in the same second as (or the one after) the last change is never trusted.
// The answer comes over the same connection as the signals, after any sent before it.
bool still_current(GDBusConnection* connection, const Kept& kept) {
    g_autoptr(GError) error = nullptr;
    if (kept.item_path.empty()) {
        g_autoptr(GVariant) pong = g_dbus_connection_call_sync(
            connection, kServiceName, "/org/freedesktop/secrets", "org.freedesktop.DBus.Peer", "Ping", nullptr, nullptr,
            G_DBUS_CALL_FLAGS_NO_AUTO_START, static_cast<int>(std::chrono::milliseconds(kTimeLimit).count()), nullptr,
            &error);
        return pong != nullptr;
    }
    if (kept.read_second <= static_cast<gint64>(kept.modified) + 1) return false;
    g_autoptr(GVariant) reply =
        g_dbus_connection_call_sync(connection, kServiceName, kept.item_path.c_str(), "org.freedesktop.DBus.Properties",
                                    "Get", g_variant_new("(ss)", "org.freedesktop.Secret.Item", "Modified"),
                                    G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                    static_cast<int>(std::chrono::milliseconds(kTimeLimit).count()), nullptr, &error);
    if (reply == nullptr) return false;
    g_autoptr(GVariant) value = nullptr;
    g_variant_get(reply, "(v)", &value);
    return g_variant_is_of_type(value, G_VARIANT_TYPE_UINT64) && g_variant_get_uint64(value) == kept.modified;
}

// What one keyring operation met, apart from failures reported through GError.
enum class Outcome { done, locked, no_default_keyring };

Outcome read_entry(SecretService* service, const std::string& name, const Deadline& deadline, GError** error,
                   Kept& kept) {
    g_autolist(SecretItem) items = find_items(service, name, SECRET_SEARCH_LOAD_SECRETS, deadline, error);
    if (*error != nullptr || items == nullptr) return Outcome::done;
    std::optional<std::string>& secret = kept.secret;
    for (GList* node = items; node != nullptr; node = node->next) {
        SecretItem* item = SECRET_ITEM(node->data);
        if (secret_item_get_locked(item)) continue;
        kept.item_path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(item));
        kept.modified = secret_item_get_modified(item);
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

Outcome write_entry(SecretService* service, const std::string& name, const std::string& value, const Deadline& deadline,
                    GError** error) {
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

// The secrets are kept in memory between reads (a read over D-Bus costs milliseconds, and the
// relay reads the token for every call) and asked again whenever one may have changed.
class SecretServiceKeychain final : public KeychainOps {
  public:
    Result<std::optional<std::string>> get(const std::string& name) override {
        if (auto secret = kept_secret(name)) return std::move(*secret);
        Deadline deadline;
        g_autoptr(GError) error = nullptr;
        Kept read;
        Outcome outcome = Outcome::done;
        with_service(deadline, &error, [&](SecretService* service) {
            change_watch().watch(bus_of(service));
            read = Kept{};
            read.generation = change_watch().generation();
            read.read_second = g_get_real_time() / G_USEC_PER_SEC;
            outcome = read_entry(service, name, deadline, &error, read);
            if (error == nullptr && !read.item_path.empty()) find_store_file(service, read);
        });
        if (error != nullptr) return fail(deadline.error_text(error));
        if (outcome == Outcome::locked) return fail(kLocked);
        keep(name, read);
        return read.secret;
    }

    Result<void> set(const std::string& name, const std::string& value) override {
        Deadline deadline;
        g_autoptr(GError) error = nullptr;
        Outcome outcome = Outcome::done;
        with_service(deadline, &error,
                     [&](SecretService* service) { outcome = write_entry(service, name, value, deadline, &error); });
        forget_kept();
        return error_text(deadline, error, outcome);
    }

    Result<void> clear(const std::string& name) override {
        Deadline deadline;
        g_autoptr(GError) error = nullptr;
        Outcome outcome = Outcome::done;
        with_service(deadline, &error,
                     [&](SecretService* service) { outcome = delete_entry(service, name, deadline, &error); });
        forget_kept();
        return error_text(deadline, error, outcome);
    }

  private:
    // The kept secret of the entry when nothing can have changed it since it was read.
    std::optional<std::optional<std::string>> kept_secret(const std::string& name) {
        std::optional<Kept> kept;
        {
            std::lock_guard lock(mutex_);
            if (auto it = kept_.find(name); it != kept_.end()) kept = it->second;
        }
        if (!kept || kept->generation != change_watch().generation()) return std::nullopt;
        auto current = [&] {
            return std::optional<std::optional<std::string>>(std::in_place, std::move(kept->secret));
        };
        if (kept->stamp && keyring_store_file::is_running(kept->daemon) &&
            keyring_store_file::stamp(kept->store_file) == kept->stamp)
            return current();

        // Otherwise the keyring is asked. The file's stamp is taken first: when the answer says
        // the secret is current, any later write to the file shows in its stamp.
        std::optional<keyring_store_file::Stamp> before;
        if (!kept->store_file.empty()) before = keyring_store_file::stamp(kept->store_file);
        const gint64 before_ns = g_get_real_time() * 1000;
        g_autoptr(SecretService) service = shared_connection().current();
        if (service == nullptr) return std::nullopt;
        if (!still_current(bus_of(service), *kept)) return std::nullopt;
        // Signals sent before the answer above have been counted by now.
        if (kept->generation != change_watch().generation()) return std::nullopt;
        if (before && stamp_settled(*before, before_ns, kept->modified)) remember_stamp(name, *kept, *before);
        return current();
    }

    void remember_stamp(const std::string& name, const Kept& checked, const keyring_store_file::Stamp& stamp) {
        std::lock_guard lock(mutex_);
        auto it = kept_.find(name);
        // Only onto the very read that was checked; a newer read starts without a stamp.
        if (it == kept_.end() || it->second.generation != checked.generation ||
            it->second.read_second != checked.read_second || it->second.item_path != checked.item_path ||
            it->second.modified != checked.modified)
            return;
        it->second.stamp = stamp;
    }

    static void find_store_file(SecretService* service, Kept& read) {
        read.daemon = service_process(bus_of(service));
        if (auto file = keyring_store_file::collection_file(read.daemon, read.item_path)) read.store_file = *file;
    }

    // After a write of the program nothing kept is trusted, and no old secret stays in memory.
    void forget_kept() {
        change_watch().changed();
        std::lock_guard lock(mutex_);
        kept_.clear();
    }

    void keep(const std::string& name, const Kept& read) {
        std::lock_guard lock(mutex_);
        kept_[name] = read;
    }

    std::mutex mutex_;
    std::map<std::string, Kept> kept_;

    static Result<void> error_text(const Deadline& deadline, const GError* error, Outcome outcome) {
        if (error != nullptr) return fail(deadline.error_text(error));
        if (outcome == Outcome::locked) return fail(kLocked);
        if (outcome == Outcome::no_default_keyring) return fail("keyring: there is no default keyring");
        return done();
    }
};

}  // namespace

std::shared_ptr<KeychainOps> secret_service_keychain() {
    static const auto keychain = std::make_shared<SecretServiceKeychain>();
    return keychain;
}

void open_keyring_session() {
    Deadline deadline;
    g_autoptr(GError) error = nullptr;
    g_autoptr(SecretService) service = shared_connection().acquire(deadline, &error);
    if (service != nullptr) change_watch().watch(bus_of(service));
}

}  // namespace sorumika::shell
