#include "vst/src/main/request_loop.h"

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "internal/textfmt/textfmt.h"
#include "vst/src/main/render_request.h"
#include "vst/src/main/request.h"
#include "vst/src/main/scan_plugins.h"

namespace tulvo::vst {
namespace {

// The protocol this helper speaks.
constexpr int kProtocol = 1;

// nlohmann's objects keep their keys in byte order; a message holding
// bytes that are not UTF-8 is written with U+FFFD in their place.
std::string line(const nlohmann::json& reply) {
  return reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::string failure(const std::string& text) { return line({{"error", text}, {"ok", false}}); }

bool blank(std::string_view line) {
  return line.find_first_not_of(" \t\n\v\f\r") == std::string_view::npos;
}

}  // namespace

std::string answer(std::string_view text, keptmap::KeptMap& shared) {
  // Refused rather than ended on: the next line may be whole again.
  if (!textfmt::ValidUTF8(text)) return failure("not a request: the line is not UTF-8");
  auto req = ReadReq(text);
  if (!req) return failure("not a request: " + req.error().message());
  if (std::holds_alternative<Hello>(*req)) return line({{"ok", true}, {"protocol", kProtocol}});
  if (const auto* s = std::get_if<Scan>(&*req))
    return line({{"ok", true}, {"plugins", scan_plugins(s->dirs)}});
  if (auto failed = render(std::get<Render>(*req), shared)) return failure(*failed);
  return line({{"ok", true}});
}

int serve(std::FILE* in, std::FILE* out) {
  struct Buffer {
    char* bytes = nullptr;
    std::size_t cap = 0;
    ~Buffer() { std::free(bytes); }
  } buf;
  keptmap::KeptMap shared;
  for (;;) {
    ssize_t n = ::getline(&buf.bytes, &buf.cap, in);
    if (n < 0) break;  // the end of input, or a failed read
    std::string_view text(buf.bytes, static_cast<std::size_t>(n));
    if (text.ends_with('\n')) text.remove_suffix(1);
    if (text.ends_with('\r')) text.remove_suffix(1);
    if (blank(text)) continue;
    std::string reply = answer(text, shared);
    if (std::fwrite(reply.data(), 1, reply.size(), out) != reply.size() || std::fflush(out) != 0)
      break;
  }
  return 0;
}

}  // namespace tulvo::vst
