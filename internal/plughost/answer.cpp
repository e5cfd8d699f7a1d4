/*
 * Turns a helper's answer line into a JSON object and reads typed members out of it. The line is
 * decoded once, then each reader looks up its key through one shared lookup, checks the type and
 * writes to the caller's variable only on success. A caller's starting value therefore serves as
 * the default for a missing or null member.
 */
#include "internal/plughost/answer.h"

#include <fmt/format.h>

#include "internal/jsonform/bounded.h"

namespace tulvo::plughost {

namespace {

errs::Error wrong(std::string_view who, std::string_view key, std::string_view expected) {
  return errs::Error(errs::Kind::invalid, fmt::format("{}'s \"{}\" is not {}", who, key, expected));
}

// The value of key when it is there and not null.
const nlohmann::json* member(const nlohmann::json& answer, std::string_view key) {
  // The pointer returned leads into answer, so it must not outlive it.
  auto it = answer.find(key);
  if (it == answer.end() || it->is_null()) return nullptr;
  return &*it;
}

}  // namespace

errs::Result<nlohmann::json> AnswerOf(std::string_view line, std::string_view who) {
  auto answer = jsonform::parse(line);
  // The message quotes at most the line's first 200 bytes, so a huge answer can't swell it.
  if (!answer)
    return errs::Error(errs::Kind::invalid,
                       fmt::format("{}'s answer is not JSON: {}", who, line.substr(0, 200)));
  if (!answer->is_object())
    return errs::Error(errs::Kind::invalid, fmt::format("{}'s answer is not a JSON object", who));
  return answer;
}

errs::Status ReadFlag(const nlohmann::json& answer, std::string_view key, std::string_view who,
                      bool& into) {
  const nlohmann::json* v = member(answer, key);
  if (!v) return {};
  if (!v->is_boolean()) return wrong(who, key, "true or false");
  into = v->get<bool>();
  return {};
}

errs::Status ReadText(const nlohmann::json& answer, std::string_view key, std::string_view who,
                      std::string& into) {
  const nlohmann::json* v = member(answer, key);
  if (!v) return {};
  if (!v->is_string()) return wrong(who, key, "a text");
  into = v->get<std::string>();
  return {};
}

errs::Status ReadWhole(const nlohmann::json& answer, std::string_view key, std::string_view who,
                       int64_t& into) {
  const nlohmann::json* v = member(answer, key);
  if (!v) return {};
  if (!v->is_number_integer()) return wrong(who, key, "a whole number");
  // Larger unsigned values are capped before the signed conversion: 9223372036854775808 gives
  // INT64_MAX, while -5 is not unsigned and is read directly.
  into = v->is_number_unsigned() && v->get<uint64_t>() > uint64_t(INT64_MAX) ? INT64_MAX
                                                                             : v->get<int64_t>();
  return {};
}

errs::Result<Said> ReadSaid(const nlohmann::json& answer, std::string_view who) {
  Said said;
  // Both members are read while the list is built; the loop then reports the first failure, with
  // "ok" before "error".
  for (errs::Status st :
       {ReadFlag(answer, "ok", who, said.ok), ReadText(answer, "error", who, said.error)})
    if (!st) return st.error();
  return said;
}

}  // namespace tulvo::plughost
