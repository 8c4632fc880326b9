// The table's commands reach the browser and the keyring only through the state, as the
// start-up wires them: here to stand-ins that record what the commands did.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app_state.h"
#include "command_table.h"
#include "memory_store.h"
#include "recording_opener.h"
#include "runtime.h"
#include "page_value.h"

namespace sorumika {
namespace {

using nlohmann::json;

// Answers every dialog with a cancel at once, so no command in these tests can wait for a user.
class NoDialogs : public shell::Dialogs {
  public:
    shell::DialogChoice pick_folder(const std::string&) override { return shell::DialogChoice::cancel(); }
    shell::DialogChoice open_file(const std::string&, const std::vector<shell::FileFilter>&) override {
        return shell::DialogChoice::cancel();
    }
    shell::DialogChoice save_file(const std::string&, const std::string&,
                                  const std::vector<shell::FileFilter>&) override {
        return shell::DialogChoice::cancel();
    }
};

// The two values a command's callback receives, kept together so that one future can carry them.
struct Reply {
    bool ok;
    std::string json;
};

class CommandTableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto recording = std::make_unique<testing::RecordingOpener>();
        // Taken before the move below, which leaves `recording` empty. The pointer is good only
        // while the state keeps this opener.
        opener = recording.get();
        // Never created: nothing here reads or writes the configuration folder.
        const auto config =
            std::filesystem::temp_directory_path() / ("sorumika-table-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        state = make_app_state(config, {}, Platform{keychain, std::move(recording)});
        // Comes after the state is made, since it is built from `*state`.
        env = std::make_unique<CommandEnv>(CommandEnv{*state, dialogs, runtime});
    }

    // Dispatches one request and waits for its one answer, on whichever thread it comes.
    Reply call(const std::string& command, json args = json::object()) {
        // The promise is shared because the callback may run on another thread: `get` can return
        // while `set_value` is still finishing there, and the callback's own copy keeps the
        // promise alive until it is done. A promise cannot be copied, so sharing also keeps the
        // callback copyable. A second answer would make `set_value` throw.
        auto answered = std::make_shared<std::promise<Reply>>();
        auto reply = answered->get_future();
        command_table(*env, IpcRequest{command, page_value(args), [answered](bool ok, std::string value) {
                                           answered->set_value({ok, std::move(value)});
                                       }});
        // Blocks until the callback has answered, so the checks after a `call` see what the
        // command did before it answered.
        return reply.get();
    }

    std::shared_ptr<testing::MemoryKeychain> keychain = std::make_shared<testing::MemoryKeychain>();
    testing::RecordingOpener* opener = nullptr;
    NoDialogs dialogs;
    std::unique_ptr<AppState> state;
    std::unique_ptr<CommandEnv> env;
    Runtime runtime;  // ends first, so no task outlives the state
};

TEST_F(CommandTableTest, OpenPageHandsTheNamedPageToTheOpener) {
    // An opener that fails still gives a successful reply, with false as its value, and the
    // address is recorded all the same. A full address in place of a page name is an error and
    // reaches no opener, so the page can choose only among known names.
    const struct {
        const char* page;
        std::optional<std::string> failure;
        Reply expected;
        std::vector<std::string> urls;
    } rows[] = {
        {"voicevox", std::nullopt, {true, "true"}, {"https://voicevox.hiroshiba.jp/"}},
        {"download", std::nullopt, {true, "true"}, {"https://sorumika.app/download"}},
        {"download", "No such file or directory (os error 2)", {true, "false"}, {"https://sorumika.app/download"}},
        {"https://sorumika.app/download", std::nullopt, {false, R"("unknown page")"}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.page);
        auto recording = std::make_unique<testing::RecordingOpener>();
        recording->failure = row.failure;
        // Points at the new opener before ownership moves on, because the assignment to the state
        // destroys the one watched until now.
        opener = recording.get();
        state->opener = std::move(recording);
        const Reply reply = call("open_page", {{"page", row.page}});
        EXPECT_EQ(reply.ok, row.expected.ok);
        EXPECT_EQ(reply.json, row.expected.json);
        EXPECT_EQ(opener->urls(), row.urls);
    }
}

TEST_F(CommandTableTest, SecretCommandsKeepEachSecretUnderItsEntryInTheKeyring) {
    const std::string token = "zk_live_0123456789abcdef";
    const std::string key = "sk-proj-0123456789abcdefXYZ";
    // The token is sent with a space before it and a newline after it, and is expected in the
    // keyring without them.
    EXPECT_EQ(call("token_set", {{"token", " " + token + "\n"}}).json, "null");
    EXPECT_EQ(call("ai_key_set", {{"key", key}}).json, "null");
    // Compares the whole map, so a secret stored under a wrong or additional entry fails as well.
    EXPECT_EQ(keychain->items, (std::map<std::string, std::string>{{kTokenEntry, token}, {kAiKeyEntry, key}}));
    EXPECT_EQ(call("token_status").json, "true");
    EXPECT_EQ(call("ai_key_status").json, "true");

    EXPECT_EQ(call("token_clear").json, "null");
    // Clearing the token must leave the other entry in place.
    EXPECT_EQ(keychain->items, (std::map<std::string, std::string>{{kAiKeyEntry, key}}));
    EXPECT_EQ(call("token_status").json, "false");
    EXPECT_EQ(call("ai_key_status").json, "true");

    keychain->failure = "keyring: the keyring is locked";
    const Reply failed = call("ai_key_status");
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.json, R"("keyring: the keyring is locked")");
}

}  // namespace
}  // namespace sorumika
