#include <nlohmann/json.hpp>

#include "gpu/src/main/requests.h"

namespace tulvo::gpu {
namespace {

// The protocol this helper speaks; the backend refuses helpers below 4.
constexpr int kProtocol = 4;

// nlohmann's objects keep their keys in byte order; text that is not UTF-8
// (an engine's message could hold any bytes) is written with U+FFFD.
std::string line(const nlohmann::json& reply) {
  return reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace

std::string descriptionLine(const Description& d) {
  return line({{"adapter", d.adapter},
               {"backend", d.backend},
               {"device_type", d.device_type},
               {"max_buffer", d.max_buffer},
               {"ok", true},
               {"protocol", kProtocol}});
}

std::string errorLine(std::string_view message) {
  return line({{"error", std::string(message)}, {"ok", false}});
}

std::string okLine() { return line({{"ok", true}}); }

}  // namespace tulvo::gpu
