// The shell's one blocking call to its backend: HTTP/1.0 on a fresh
// loopback connection, the bearer token read from host.json at each call.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tulvo::shell {

// Replies beyond this are dropped whole.
inline constexpr size_t kReplyCap = 8 << 20;

// The reply's body (after its header block), or none on any failure: port
// 0, no connection within 0.5 s, a failed write or read, a reply that is
// not UTF-8 or has no blank line. The time-out holds for each socket
// operation; the whole call ends at the time-out plus 1 s.
std::optional<std::string> backend_request(uint16_t port, std::string_view method,
                                           std::string_view path, std::string_view body,
                                           std::chrono::milliseconds timeout);

// The folder host.json is read from, fixed once.
void set_host_folder(const std::string& folder);
std::optional<std::string> host_folder();
std::optional<nlohmann::json> read_host_file();
std::string host_token();

// Whether a TCP connection to 127.0.0.1 at the port opens within the time.
bool port_answers(uint16_t port, std::chrono::milliseconds within);

// Whether the bytes are valid UTF-8.
bool valid_utf8(std::string_view text);

}  // namespace tulvo::shell
