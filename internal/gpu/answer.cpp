#include "internal/gpu/answer.h"

#include <cstdint>

#include <fmt/format.h>

namespace tulvo::gpu {

namespace {

errs::Error wrong(std::string_view key, std::string_view expected) {
  return errs::Error(errs::Kind::invalid,
                     fmt::format("the GPU helper's \"{}\" is not {}", key, expected));
}

// The value of key when it is there and not null.
const nlohmann::json* member(const nlohmann::json& answer, std::string_view key) {
  auto it = answer.find(key);
  if (it == answer.end() || it->is_null()) return nullptr;
  return &*it;
}

errs::Status text(const nlohmann::json& answer, std::string_view key, std::string& into) {
  const nlohmann::json* v = member(answer, key);
  if (!v) return {};
  if (!v->is_string()) return wrong(key, "a text");
  into = v->get<std::string>();
  return {};
}

errs::Status whole(const nlohmann::json& answer, std::string_view key, std::int64_t& into) {
  const nlohmann::json* v = member(answer, key);
  if (!v) return {};
  if (!v->is_number_integer()) return wrong(key, "a whole number");
  into = v->is_number_unsigned() && v->get<std::uint64_t>() > INT64_MAX ? INT64_MAX
                                                                        : v->get<std::int64_t>();
  return {};
}

}  // namespace

errs::Result<nlohmann::json> answerOf(std::string_view line) {
  nlohmann::json answer = nlohmann::json::parse(line, nullptr, false);
  if (answer.is_discarded())
    return errs::Error(errs::Kind::invalid,
                       "the GPU helper's answer is not JSON: " + std::string(line.substr(0, 200)));
  if (!answer.is_object())
    return errs::Error(errs::Kind::invalid, "the GPU helper's answer is not a JSON object");
  return answer;
}

errs::Result<Said> saidOf(const nlohmann::json& answer) {
  Said said;
  if (const nlohmann::json* ok = member(answer, "ok")) {
    if (!ok->is_boolean()) return wrong("ok", "true or false");
    said.ok = ok->get<bool>();
  }
  if (errs::Status st = text(answer, "error", said.error); !st) return st.error();
  return said;
}

errs::Result<Info> infoOf(const nlohmann::json& answer) {
  Info info;
  for (errs::Status st :
       {whole(answer, "protocol", info.Protocol), text(answer, "adapter", info.Adapter),
        text(answer, "backend", info.Backend), text(answer, "device_type", info.DeviceType),
        whole(answer, "max_buffer", info.MaxBuffer)})
    if (!st) return st.error();
  return info;
}

}  // namespace tulvo::gpu
