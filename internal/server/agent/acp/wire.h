// The ACP wire as the backend speaks it: JSON-RPC 2.0, one compact JSON
// object a line, keys sorted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tulvo::acp {

struct RpcErr {
  int64_t code = 0;
  std::string message;
  // The cause an agent gives beside a general message, in data.details
  // (as the ACP SDK answers an error thrown in a handler: "Internal error").
  std::string details;
};

// What went wrong, in the agent's words: the message with its details.
std::string ErrorText(const RpcErr& e);

// The reason of a request's error when the agent answered that it needs
// signing in first (the protocol's auth_required).
inline constexpr std::string_view kAuthRequired = "auth_required";
bool AuthRequired(const RpcErr& e);

// One answer to a request of the backend; Result may be null.
struct RpcAnswer {
  nlohmann::json Result;
  std::optional<RpcErr> Error;
};

// One line from the agent, decoded.
struct Incoming {
  nlohmann::json id;  // null when the line had none
  std::string method;
  nlohmann::json params;
  nlohmann::json result;
  std::optional<RpcErr> error;

  // A request or notification of the agent, rather than an answer.
  bool fromAgent() const { return !method.empty() || id.is_null(); }
};

// A message of the agent (a line read as JSON) decoded; nothing when it is
// no JSON object of that shape, or an answer whose id is no integer.
std::optional<Incoming> Decode(const nlohmann::json& msg);

// The initialize params the backend sends.
nlohmann::json InitializeParams();

// A way to sign in that an agent lists in its initialize answer.
struct AuthMethod {
  std::string id;
  std::string name;
  std::string description;
};

// The capabilities read from an initialize answer.
struct Caps {
  bool mcpHTTP = false;
  bool loadSession = false;
  bool images = false;
  std::vector<AuthMethod> authMethods;
};
std::optional<Caps> ReadCaps(const nlohmann::json& result);

// The error answer to a request of the agent, with its id as it came.
nlohmann::json ErrorAnswer(const nlohmann::json& id, int64_t code, std::string message);

}  // namespace tulvo::acp
