/*
 * Looks up a command in a fixed table and checks a call's JSON arguments against the types listed
 * there. A caller first gets the spec from find_command and then gives it to check_args, which
 * stops at the first argument that is absent or does not fit. The error text is put together from
 * the kind of value found and the type wanted, so changing a word in either helper changes what
 * the page reads. Nothing is converted here: the caller reads the values itself once the check has
 * passed.
 */
#include "shell/app/ipc_args.h"

#include <cstdint>
#include <limits>

namespace tulvo::shell {

namespace {

using enum ArgType;

const std::vector<CommandSpec>& table() {
  // Built once, on first use, and never changed, so the pointers find_command returns into it stay
  // valid while the program runs.
  static const std::vector<CommandSpec> commands = {
      {"app_badge", {{"count", integer}}},
      {"app_notify", {{"title", text}, {"body", text}}},
      {"app_quit_answer", {{"choice", text}}},
      {"help_open", {{"page", text}}},
      {"open_logs", {}},
      {"service_restart", {}},
      {"service_state", {}},
      {"set_language", {{"lang", text}}},
      {"set_theme", {{"theme", text}, {"shown", text}}},
      {"system_languages", {}},
      {"viewer_attach", {{"id", text}, {"file", text}}},
      {"viewer_backdrop", {{"r", byte}, {"g", byte}, {"b", byte}}},
      {"viewer_close", {{"id", text}}},
      {"viewer_frame", {{"id", text}, {"ask", uint32}, {"frame", int32}, {"dir", int32}}},
      {"viewer_info", {{"id", text}}},
      {"viewer_open", {{"id", text}}},
      {"viewer_place",
       {{"id", text},
        {"x", number},
        {"y", number},
        {"w", number},
        {"h", number},
        {"scale", number},
        {"shown", boolean}}},
      {"window_focus", {{"label", text}}},
      {"window_open", {{"project", text}, {"url", text}}},
      {"window_shows", {{"project", text}, {"title", text}}},
  };
  return commands;
}

// How a JSON value reads to a reader that wanted another kind.
std::string shown(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return "boolean `" + v.dump() + "`";
    // dump keeps the JSON quotes and escapes, so the text 3 reads as string "3" and cannot be
    // taken for the integer `3`.
    case nlohmann::json::value_t::string:
      return "string " + v.dump();
    case nlohmann::json::value_t::number_float:
      return "floating point `" + v.dump() + "`";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      return "integer `" + v.dump() + "`";
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

std::string expected(ArgType t) {
  switch (t) {
    case text:
      return "a string";
    case boolean:
      return "a boolean";
    case number:
      return "f64";
    case integer:
      return "i64";
    case int32:
      return "i32";
    case uint32:
      return "u32";
    case byte:
      return "u8";
  }
  // Reached only by a value outside the enumerators, since the switch returns for each of them.
  return "a value";
}

// The reason a value does not take the type, or none.
std::optional<std::string> mismatch(ArgType t, const nlohmann::json& v) {
  auto invalidType = [&] { return "invalid type: " + shown(v) + ", expected " + expected(t); };
  auto invalidValue = [&] { return "invalid value: " + shown(v) + ", expected " + expected(t); };
  // Both bounds are inclusive, and hi must not be negative, because it is cast to unsigned below.
  // A value of the wrong kind is an invalid type; a whole number out of range is an invalid value:
  // 300 for a byte gives "invalid value: integer `300`, expected u8".
  auto ranged = [&](int64_t lo, int64_t hi) -> std::optional<std::string> {
    // True for signed and unsigned integers but not for floats, so 3.0 is refused although it is
    // whole.
    if (!v.is_number_integer()) return invalidType();
    // Beyond the signed range: too large for every integer type here.
    if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(hi))
      return invalidValue();
    // An unsigned value that gets here is at most hi, so it fits the signed type. The lower bound
    // then catches negatives, such as -1 for a uint32.
    auto n = v.get<int64_t>();
    if (n < lo || n > hi) return invalidValue();
    return std::nullopt;
  };
  switch (t) {
    case text:
      return v.is_string() ? std::nullopt : std::optional(invalidType());
    case boolean:
      return v.is_boolean() ? std::nullopt : std::optional(invalidType());
    case number:
      // Integers count as numbers too: 2 is accepted as well as 2.5.
      return v.is_number() ? std::nullopt : std::optional(invalidType());
    case integer:
      return ranged(std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
    case int32:
      return ranged(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    case uint32:
      return ranged(0, std::numeric_limits<uint32_t>::max());
    case byte:
      return ranged(0, 255);
  }
  return invalidType();
}

}  // namespace

const CommandSpec* find_command(std::string_view name) {
  for (const auto& c : table())
    if (c.name == name) return &c;
  return nullptr;
}

std::optional<std::string> check_args(const CommandSpec& spec, const nlohmann::json& args) {
  // Goes by the spec and not by the call, so extra keys are ignored, and a command without
  // arguments accepts any payload, even null.
  for (const auto& arg : spec.args) {
    auto fail = [&](const std::string& why) {
      return "invalid args `" + arg.name + "` for command `" + spec.name + "`: " + why;
    };
    if (!args.is_object())
      return fail("command " + spec.name + " expected a value for key " + arg.name +
                  " but the IPC call used a bytes payload");
    if (!args.contains(arg.name))
      return fail("command " + spec.name + " missing required key " + arg.name);
    // The key is known to exist by now, which indexing a const object requires. With {"count":"3"}
    // for app_badge the reason is: invalid type: string "3", expected i64.
    if (auto why = mismatch(arg.type, args[arg.name])) return fail(*why);
  }
  return std::nullopt;
}

}  // namespace tulvo::shell
