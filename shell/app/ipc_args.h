// The shell's IPC commands: their arguments with names and types, and the
// taking of a call's arguments with the exact errors the page sees.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tulvo::shell {

enum class ArgType { text, boolean, number, integer, int32, uint32, byte };

struct ArgSpec {
  std::string name;
  ArgType type;
};

struct CommandSpec {
  std::string name;
  std::vector<ArgSpec> args;
};

// The shell's own commands, by name; none for a name that is not one.
const CommandSpec* find_command(std::string_view name);

// None when every argument is there with its type; else the error of the
// first that is not: "invalid args `count` for command `app_badge`: …".
std::optional<std::string> check_args(const CommandSpec& spec, const nlohmann::json& args);

}  // namespace tulvo::shell
