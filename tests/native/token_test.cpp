// The form rules of the two secrets and the six commands, over a store kept in memory.
#include <gtest/gtest.h>

#include <string>

#include "memory_store.h"
#include "openai.h"
#include "token.h"
#include "token_commands.h"

using namespace sorumika;

namespace {

const std::string kBadCharacters = "鍵に英数字と記号以外の文字（空白・絵文字など）が ";
const std::string kCopyAgain = " 文字入っています。コピーし直してください";

std::string length_message(std::size_t n) {
    return "鍵の長さが " + std::to_string(n) + " 文字です（16〜512 文字のはず）。コピーし直してください";
}

class SecretCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        state.token_store = std::make_unique<KeychainStore>(keychain);
        state.ai_key_store = std::make_unique<NamedKeychain>(kAiKeyEntry, keychain);
    }
    std::shared_ptr<sorumika::testing::MemoryKeychain> keychain = std::make_shared<sorumika::testing::MemoryKeychain>();
    AppState state;
};

const std::string kToken = "zk_live_0123456789abcdef";
const std::string kOpenAiKey = "sk-proj-0123456789abcdefXYZ";

}  // namespace

TEST(NormalizeToken, AcceptsTrimmedPrintableAsciiOfTheRightLength) {
    const std::pair<std::string, std::string> cases[] = {
        {"  " + kToken + " \n", kToken},
        {"\u3000\t" + kToken + "\u00a0", kToken},
        {std::string(16, 'a'), std::string(16, 'a')},
        {std::string(512, '~'), std::string(512, '~')},
        {"!\"#$%&'()*+,-./0123456789:;<=>?@[\\]^_`{|}~", "!\"#$%&'()*+,-./0123456789:;<=>?@[\\]^_`{|}~"},
    };
    for (const auto& [input, stored] : cases) {
        auto result = normalize_token(input);
        ASSERT_TRUE(result) << input << ": " << result.error();
        EXPECT_EQ(result.value(), stored);
    }
}

TEST(NormalizeToken, RefusesWithTheUsersMessages) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "鍵が空です"},
        {" \t\n\u3000 ", "鍵が空です"},
        {"abcdefghij klmnopqrs", kBadCharacters + "1" + kCopyAgain},
        {"abcdefghijＡklmnopqr😀", kBadCharacters + "2" + kCopyAgain},
        {"かな", kBadCharacters + "2" + kCopyAgain},
        {"short key\x7f", kBadCharacters + "2" + kCopyAgain},  // the space and DEL; the length comes after
        {std::string(15, 'a'), length_message(15)},
        {std::string(513, 'a'), length_message(513)},
    };
    for (const auto& [input, message] : cases) {
        auto result = normalize_token(input);
        ASSERT_FALSE(result) << input;
        EXPECT_EQ(result.error(), message) << input;
    }
}

TEST(NormalizeKey, RequiresAnOpenAiKeyAndTellsAnAnthropicKeyApart) {
    const std::string anthropic = "これは Anthropic（Claude）の鍵の形です。OpenAI の鍵（sk- で始まる）を入れてください";
    const std::string prefix =
        "OpenAI の鍵は sk- で始まります。OpenAI のダッシュボードの API keys からコピーし直してください";
    const std::pair<std::string, std::string> refused[] = {
        {"sk-ant-api03-0123456789abcdef", anthropic},
        {"xk-proj-0123456789abcdef", prefix},
        {"SK-proj-0123456789abcdef", prefix},
        {"sk-short", length_message(8)},
        {"  ", "鍵が空です"},
    };
    for (const auto& [input, message] : refused) {
        auto result = openai::normalize_key(input);
        ASSERT_FALSE(result) << input;
        EXPECT_EQ(result.error(), message) << input;
    }
    auto key = openai::normalize_key(" " + kOpenAiKey + "\n");
    ASSERT_TRUE(key);
    EXPECT_EQ(key.value(), kOpenAiKey);
}

TEST_F(SecretCommands, SetStoresTheTrimmedSecretAndStatusSeesIt) {
    EXPECT_EQ(CommandResult::from(token_status(state)).json, "false");
    EXPECT_EQ(CommandResult::from(token_set(state, "  " + kToken + " \n")).json, "null");
    EXPECT_EQ(keychain->items.at(kTokenEntry), kToken);
    EXPECT_EQ(CommandResult::from(token_status(state)).json, "true");

    EXPECT_EQ(CommandResult::from(ai_key_set(state, "\t" + kOpenAiKey + " ")).json, "null");
    EXPECT_EQ(keychain->items.at(kAiKeyEntry), kOpenAiKey);
    EXPECT_EQ(CommandResult::from(ai_key_status(state)).json, "true");
}

TEST_F(SecretCommands, RefusedSecretsStoreNothing) {
    keychain->items[kTokenEntry] = "earlier-token-0123456789";
    const auto token = CommandResult::from(token_set(state, "abc"));
    EXPECT_FALSE(token.ok);
    EXPECT_EQ(token.json, nlohmann::json(length_message(3)).dump());
    EXPECT_EQ(keychain->items.at(kTokenEntry), "earlier-token-0123456789");

    const auto key = CommandResult::from(ai_key_set(state, "sk-ant-api03-0123456789abcdef"));
    EXPECT_FALSE(key.ok);
    EXPECT_FALSE(keychain->items.contains(kAiKeyEntry));
}

TEST_F(SecretCommands, ClearTwiceSucceedsAndAnEmptySecretCountsAsNone) {
    keychain->items[kTokenEntry] = "";
    EXPECT_EQ(CommandResult::from(token_status(state)).json, "false");
    EXPECT_EQ(CommandResult::from(token_clear(state)).json, "null");
    EXPECT_EQ(CommandResult::from(token_clear(state)).json, "null");
    EXPECT_EQ(CommandResult::from(ai_key_clear(state)).json, "null");
    EXPECT_EQ(CommandResult::from(ai_key_status(state)).json, "false");
}

TEST_F(SecretCommands, KeyringFailuresAreAnsweredNotHidden) {
    keychain->failure = "keyring: the keyring is locked";
    const std::string expected = "\"keyring: the keyring is locked\"";
    for (const auto& answer :
         {CommandResult::from(token_set(state, kToken)), CommandResult::from(token_clear(state)),
          CommandResult::from(token_status(state)), CommandResult::from(ai_key_set(state, kOpenAiKey)),
          CommandResult::from(ai_key_clear(state)), CommandResult::from(ai_key_status(state))}) {
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.json, expected);
    }
}

TEST_F(SecretCommands, NoAnswerCarriesTheSecret) {
    token_set(state, kToken);
    ai_key_set(state, kOpenAiKey);
    for (const auto& answer :
         {CommandResult::from(token_status(state)), CommandResult::from(ai_key_status(state)),
          CommandResult::from(token_set(state, kToken)), CommandResult::from(ai_key_set(state, kOpenAiKey)),
          CommandResult::from(token_clear(state)), CommandResult::from(ai_key_clear(state))}) {
        EXPECT_EQ(answer.json.find(kToken), std::string::npos);
        EXPECT_EQ(answer.json.find("0123456789"), std::string::npos);
    }
}
