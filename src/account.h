#pragma once
// Sign-in and billing: the three commands that talk to the service's account routes directly,
// outside the relay's route table. Signing in ends with the service token in the secret store;
// billing asks the service for a payment page and hands it to the browser, but only when the
// address is one of the payment provider's own pages.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "app_state.h"
#include "command_result.h"
#include "relay.h"
#include "result.h"

namespace sorumika::account {

// The answer body of the two sign-in routes; an unreadable body counts as all empty.
struct ServerReply {
    std::optional<std::string> token;
    bool new_user = false;
    std::optional<std::string> error;
};

// The unauthenticated POST of the sign-in commands: `value` sent as compact JSON with sorted
// keys to api_url + path, 30 seconds.
Result<std::pair<std::uint16_t, ServerReply>, relay::RelayError> post(const HttpClient& client,
                                                                      const Settings& settings, const Peers& peers,
                                                                      std::string_view path,
                                                                      const nlohmann::json& value);

bool is_payment_page(std::string_view url);

Result<ordered_json, relay::RelayError> account_request_code(AppState& state, const std::string& email);
Result<ordered_json, relay::RelayError> account_login(AppState& state, const std::string& email,
                                                      const std::string& code, const std::string& device);
Result<ordered_json, relay::RelayError> billing_open(AppState& state, const std::optional<std::string>& item);

}  // namespace sorumika::account
