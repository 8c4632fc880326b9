// The secret stores against a real Secret Service (gnome-keyring on a private session bus, as
// scripts/test.sh provides), and the answers when there is no service or the keyring is locked.
// The latter run this binary again in a session of their own, so they cannot disturb the
// shared keyring and a hang would end in the guard's time-out instead of blocking the suite.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app_info.h"
#include "command_output.h"
#include "shell/keyring.h"
#include "step_failure.h"
#include "temp_folder.h"
#include "token.h"
#include "token_commands.h"

namespace fs = std::filesystem;
using namespace sorumika;

namespace {

using Outcome = CommandOutcome;

Outcome run(const std::string& command) {
    return run_command(command);
}

bool have(const char* program) {
    return run(std::string("command -v ") + program + " >/dev/null").status == 0;
}

std::string secret_tool_attributes(const std::string& name) {
    return std::string(" service ") + app_info::kIdentifier + " account " + name;
}

std::string unique_entry() {
    return "SORUMIKA_TEST_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// ---- the shared keyring of the test session ------------------------------------------------

class RealKeyring : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr)
            GTEST_SKIP() << "no session bus, so no keyring: scripts/test.sh runs these with a private one";
        ops = shell::secret_service_keychain();
        // Whatever token the keyring held before is put back afterwards.
        auto before = ops->get(kTokenEntry);
        ASSERT_TRUE(before) << before.error();
        saved_token = before.value();
        entry = unique_entry();
    }
    void TearDown() override {
        if (!ops) return;
        ops->clear(entry);
        if (saved_token)
            ops->set(kTokenEntry, *saved_token);
        else
            ops->clear(kTokenEntry);
    }
    std::shared_ptr<shell::KeychainOps> ops;
    std::optional<std::string> saved_token;
    std::string entry;
};

}  // namespace

TEST_F(RealKeyring, APaddedTokenIsStoredTrimmedAndClearedTwice) {
    AppState state;
    state.token_store = std::make_unique<KeychainStore>(shell::secret_service_keychain());
    const std::string token = "zk_live_keyring_0123456789";

    EXPECT_EQ(CommandResult::from(token_set(state, "  " + token + "\n")).json, "null");
    const Outcome lookup = run("secret-tool lookup" + secret_tool_attributes(kTokenEntry));
    EXPECT_EQ(lookup.status, 0);
    EXPECT_EQ(lookup.output, token);
    EXPECT_EQ(CommandResult::from(token_status(state)).json, "true");

    EXPECT_EQ(CommandResult::from(token_clear(state)).json, "null");
    EXPECT_EQ(CommandResult::from(token_clear(state)).json, "null");
    EXPECT_EQ(CommandResult::from(token_status(state)).json, "false");
    EXPECT_NE(run("secret-tool lookup" + secret_tool_attributes(kTokenEntry)).status, 0);
}

TEST_F(RealKeyring, AnItemWithAnEmptyPasswordCountsAsNoSecret) {
    ASSERT_EQ(run("printf '' | secret-tool store --label=empty" + secret_tool_attributes(entry)).status, 0);
    const NamedKeychain store(entry, shell::secret_service_keychain());
    auto stored = store.get();
    ASSERT_TRUE(stored) << stored.error();
    EXPECT_EQ(stored.value(), std::optional<std::string>(""));
    auto status = token::status(store);
    ASSERT_TRUE(status) << status.error();
    EXPECT_FALSE(status.value());
}

TEST_F(RealKeyring, AnEntryMadeByAnotherProgramIsReadAnewReplacedAndCleared) {
    const NamedKeychain store(entry, shell::secret_service_keychain());
    ASSERT_EQ(run("printf first | secret-tool store --label=other" + secret_tool_attributes(entry)).status, 0);
    EXPECT_EQ(store.get().value(), std::optional<std::string>("first"));
    ASSERT_EQ(run("printf second | secret-tool store --label=other" + secret_tool_attributes(entry)).status, 0);
    EXPECT_EQ(store.get().value(), std::optional<std::string>("second"));

    EXPECT_EQ(failure_of(store.set("third")), std::nullopt);
    EXPECT_EQ(run("secret-tool lookup" + secret_tool_attributes(entry)).output, "third");
    const Outcome items =
        run("secret-tool search --all" + secret_tool_attributes(entry) + " 2>&1 | grep -c '^secret = '");
    EXPECT_EQ(items.output, "1\n");

    EXPECT_EQ(failure_of(store.clear()), std::nullopt);
    EXPECT_EQ(store.get().value(), std::nullopt);
}

// ---- sessions of their own ---------------------------------------------------------------

namespace {

constexpr const char* kScenarioVariable = "SORUMIKA_KEYRING_SCENARIO";

// A session bus that knows no services at all, so nothing can provide the Secret Service.
constexpr const char* kBareBusConfig =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// Runs KeyringScenario.DISABLED_<scenario> of this binary under `wrapper` with a fresh HOME.
std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/** Ends what a scenario left running in its folder (a daemon started on demand by its bus). */
void end_processes_in(const fs::path& folder) {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator("/proc", ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (fs::read_symlink(entry.path() / "cwd", ignored) == folder) ::kill(std::stoi(name), SIGTERM);
    }
}

Outcome run_scenario(const std::string& scenario, const std::string& environment, const std::string& wrapper) {
    const TempFolder temp("keyring-" + scenario);
    const fs::path& home = temp.path;
    fs::create_directories(home / "run");
    fs::permissions(home / "run", fs::perms::owner_all, fs::perm_options::replace);
    std::ofstream(home / "bare-bus.conf") << kBareBusConfig;
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string command = "cd '" + home.string() + "' && env HOME='" + home.string() + "' XDG_DATA_HOME='" +
                                home.string() + "/data' XDG_RUNTIME_DIR='" + home.string() + "/run' " +
                                kScenarioVariable + "=" + scenario + " " + environment + " timeout 60 " + wrapper +
                                " '" + self +
                                "' --gtest_also_run_disabled_tests --gtest_filter=KeyringScenario.DISABLED_" +
                                scenario + " >'" + (home / "output.txt").string() + "' 2>&1";
    // The output goes to a file, not a pipe: a keyring daemon that the private bus started on demand
    // can outlive the session and would hold a pipe open for ever.
    Outcome result = run(command);
    result.output = read_all(home / "output.txt");
    end_processes_in(home);
    return result;
}

// A private session bus with an unlocked keyring daemon of its own, in which the scenario runs.
constexpr const char* kWithOwnKeyring =
    "dbus-run-session -- sh -c 'echo -n pw | gnome-keyring-daemon --unlock --components=secrets --daemonize "
    ">/dev/null && exec \"$0\" \"$@\"'";

// Prints the process id of the session's keyring daemon.
constexpr const char* kKeyringDaemonPid =
    "dbus-send --session --print-reply --dest=org.freedesktop.DBus / "
    "org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets | sed -n 's/.*uint32 //p'";

void expect_passed(const Outcome& scenario) {
    EXPECT_EQ(scenario.status, 0) << scenario.output;
    EXPECT_NE(scenario.output.find("[  PASSED  ] 1 test"), std::string::npos) << scenario.output;
}

bool in_scenario(const std::string& scenario) {
    const char* value = std::getenv(kScenarioVariable);
    return value != nullptr && scenario == value;
}

void expect_keychain_errors() {
    // Opening the session ahead (as the window does at start) fails quietly; every call still
    // answers its own error.
    shell::open_keyring_session();
    const NamedKeychain store("SORUMIKA_TEST_NO_SERVICE", shell::secret_service_keychain());
    auto got = store.get();
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().rfind("keyring: ", 0), 0u) << got.error();
    auto set = store.set("value-0123456789abcdef");
    ASSERT_FALSE(set);
    EXPECT_EQ(set.error().rfind("keyring: ", 0), 0u) << set.error();
    auto cleared = store.clear();
    ASSERT_FALSE(cleared);
    EXPECT_EQ(cleared.error().rfind("keyring: ", 0), 0u) << cleared.error();
    std::printf("answered: %s\n", got.error().c_str());
}

}  // namespace

TEST(KeyringScenario, DISABLED_NoBus) {
    if (!in_scenario("NoBus")) GTEST_SKIP() << "runs only inside its own session";
    expect_keychain_errors();
}

TEST(KeyringScenario, DISABLED_NoService) {
    if (!in_scenario("NoService")) GTEST_SKIP() << "runs only inside its own session";
    expect_keychain_errors();
}

TEST(KeyringScenario, DISABLED_Locked) {
    if (!in_scenario("Locked")) GTEST_SKIP() << "runs only inside its own session";
    const NamedKeychain store("SORUMIKA_TEST_LOCKED", shell::secret_service_keychain());
    const std::string locked = "keyring: the keyring is locked";
    auto got = store.get();
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), locked);
    EXPECT_EQ(failure_of(store.set("new-value-0123456789")), std::optional<std::string>(locked));
    EXPECT_EQ(failure_of(store.clear()), std::optional<std::string>(locked));
}

TEST(KeyringScenario, DISABLED_Stopped) {
    if (!in_scenario("Stopped")) GTEST_SKIP() << "runs only inside its own session";
    auto got = NamedKeychain("SORUMIKA_TEST_STOPPED", shell::secret_service_keychain()).get();
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "keyring: the keyring did not answer within 10 seconds");
}

TEST(KeyringScenario, DISABLED_Restarted) {
    if (!in_scenario("Restarted")) GTEST_SKIP() << "runs only inside its own session";
    const NamedKeychain store("SORUMIKA_TEST_RESTARTED", shell::secret_service_keychain());
    ASSERT_EQ(failure_of(store.set("kept-across-a-restart-0123")), std::nullopt);
    // The keyring daemon of this private session ends and a new one takes its place.
    const std::string restart =
        std::string("pid=$(") + kKeyringDaemonPid + "); " +
        "[ -n \"$pid\" ] || exit 3; kill $pid; while kill -0 $pid 2>/dev/null; do sleep 0.05; done; "
        "echo -n pw | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null";
    ASSERT_EQ(std::system(restart.c_str()), 0);
    auto got = store.get();
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(*got, std::optional<std::string>("kept-across-a-restart-0123"));
}

TEST(KeyringScenario, DISABLED_OpenedAhead) {
    if (!in_scenario("OpenedAhead")) GTEST_SKIP() << "runs only inside its own session";
    shell::open_keyring_session();
    // A secret stored by another program after the session was opened is the one read.
    ASSERT_EQ(run("printf stored-after-opening | secret-tool store --label=other" +
                  secret_tool_attributes("SORUMIKA_TEST_AHEAD"))
                  .status,
              0);
    const NamedKeychain store("SORUMIKA_TEST_AHEAD", shell::secret_service_keychain());
    EXPECT_EQ(store.get().value(), std::optional<std::string>("stored-after-opening"));
    ASSERT_EQ(failure_of(store.set("written-on-the-opened-session")), std::nullopt);
    EXPECT_EQ(run("secret-tool lookup" + secret_tool_attributes("SORUMIKA_TEST_AHEAD")).output,
              "written-on-the-opened-session");
}

TEST(KeyringScenario, DISABLED_KeptFromTheFile) {
    if (!in_scenario("KeptFromTheFile")) GTEST_SKIP() << "runs only inside its own session";
    const NamedKeychain store("SORUMIKA_TEST_FILE", shell::secret_service_keychain());
    const auto first = std::optional<std::string>("first-secret-0123456789");
    ASSERT_EQ(failure_of(store.set(*first)), std::nullopt);
    ::usleep(2'100'000);                    // the keyring dates its items in whole seconds
    EXPECT_EQ(store.get().value(), first);  // read in full
    EXPECT_EQ(store.get().value(), first);  // the keyring says it is current; the file is stamped

    // With the daemon stopped only the collection's file can tell that the secret is current;
    // asking the keyring would end in the time-out error.
    const Outcome pid = run(kKeyringDaemonPid);
    ASSERT_FALSE(pid.output.empty());
    const pid_t daemon = std::stoi(pid.output);
    ASSERT_EQ(::kill(daemon, SIGSTOP), 0);
    auto kept = store.get();
    ::kill(daemon, SIGCONT);
    ASSERT_TRUE(kept) << kept.error();
    EXPECT_EQ(*kept, first);

    // Another program writes a new secret into the same item: the very next call has it.
    ASSERT_EQ(
        run("printf second-secret | secret-tool store --label=other" + secret_tool_attributes("SORUMIKA_TEST_FILE"))
            .status,
        0);
    EXPECT_EQ(store.get().value(), std::optional<std::string>("second-secret"));
}

TEST(KeyringWithoutSecretService, AnswersAKeychainErrorInsteadOfHanging) {
    if (!have("dbus-run-session")) GTEST_SKIP() << "dbus-run-session is not installed";
    const Outcome no_bus = run_scenario("NoBus", "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus", "");
    EXPECT_EQ(no_bus.status, 0) << no_bus.output;
    EXPECT_NE(no_bus.output.find("answered: keyring: "), std::string::npos) << no_bus.output;

    const Outcome no_service = run_scenario("NoService", "", "dbus-run-session --config-file=bare-bus.conf --");
    EXPECT_EQ(no_service.status, 0) << no_service.output;
    EXPECT_NE(no_service.output.find("answered: keyring: "), std::string::npos) << no_service.output;
}

TEST(KeyringLocked, AnswersAnErrorAndShowsNoUnlockPrompt) {
    if (!have("dbus-run-session") || !have("gnome-keyring-daemon") || !have("secret-tool") || !have("dbus-send"))
        GTEST_SKIP() << "needs dbus-run-session, gnome-keyring-daemon, secret-tool and dbus-send";
    // Under a display (as in CI) an unlock request would open a prompt that nobody can answer.
    const std::string lock_then_run =
        "dbus-run-session -- sh -c 'echo -n pw | gnome-keyring-daemon --unlock --components=secrets --daemonize "
        ">/dev/null && printf old | secret-tool store --label=t" +
        secret_tool_attributes("SORUMIKA_TEST_LOCKED") +
        " && dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets "
        "org.freedesktop.Secret.Service.Lock array:objpath:/org/freedesktop/secrets/collection/login >/dev/null "
        "&& exec \"$0\" \"$@\"'";
    expect_passed(run_scenario("Locked", "", lock_then_run));
}

TEST(KeyringNotAnswering, GivesUpAfterItsTimeLimit) {
    if (!have("dbus-run-session") || !have("gnome-keyring-daemon") || !have("secret-tool") || !have("dbus-send"))
        GTEST_SKIP() << "needs dbus-run-session, gnome-keyring-daemon, secret-tool and dbus-send";
    // The keyring daemon of this private session is stopped, so it takes calls but never answers;
    // it is resumed and ended afterwards.
    const std::string stop_then_run =
        "dbus-run-session -- sh -c 'echo -n pw | gnome-keyring-daemon --unlock --components=secrets --daemonize "
        ">/dev/null; secret-tool lookup" +
        secret_tool_attributes("SORUMIKA_TEST_STOPPED") +
        " >/dev/null; "
        "pid=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus / "
        "org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets | sed -n \"s/.*uint32 //p\"); "
        "[ -n \"$pid\" ] || exit 3; kill -STOP $pid; \"$0\" \"$@\"; status=$?; kill -CONT $pid; kill $pid; "
        "exit $status'";
    expect_passed(run_scenario("Stopped", "", stop_then_run));
}

TEST(KeyringRestarted, TheNextCallReachesTheNewKeyring) {
    if (!have("dbus-run-session") || !have("gnome-keyring-daemon") || !have("dbus-send"))
        GTEST_SKIP() << "needs dbus-run-session, gnome-keyring-daemon and dbus-send";
    expect_passed(run_scenario("Restarted", "", kWithOwnKeyring));
}

TEST(KeyringOpenedAhead, ReadsWhatIsStoredAfterwardsAndWritesOnTheSameSession) {
    if (!have("dbus-run-session") || !have("gnome-keyring-daemon") || !have("secret-tool"))
        GTEST_SKIP() << "needs dbus-run-session, gnome-keyring-daemon and secret-tool";
    expect_passed(run_scenario("OpenedAhead", "", kWithOwnKeyring));
}

TEST(KeyringKeptSecret, IsTrustedWhileTheCollectionsFileIsUnchanged) {
    if (!have("dbus-run-session") || !have("gnome-keyring-daemon") || !have("secret-tool") || !have("dbus-send"))
        GTEST_SKIP() << "needs dbus-run-session, gnome-keyring-daemon, secret-tool and dbus-send";
    expect_passed(run_scenario("KeptFromTheFile", "", kWithOwnKeyring));
}
