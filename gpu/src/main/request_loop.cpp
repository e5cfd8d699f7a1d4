#include <cstdio>
#include <cstdlib>
#include <variant>

#include "gpu/src/main/requests.h"
#include "internal/gpu/wire/read.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::gpu {
namespace {

bool blank(std::string_view line) {
  return line.find_first_not_of(" \t\n\v\f\r") == std::string_view::npos;
}

// The reply to one line that is not blank.
std::string answer(std::string_view line, Requests& engine) {
  auto request = ReadRequest(line);
  if (!request) return errorLine("not a request: " + request.error().message());
  if (std::holds_alternative<Hello>(*request)) return descriptionLine(engine.info());
  if (const auto* f = std::get_if<Forget>(&*request)) {
    engine.forget(f->prefix);
    return okLine();
  }
  auto failed = engine.frame(std::get<wire>(*request));
  return failed ? errorLine(*failed) : okLine();
}

bool send(std::FILE* out, const std::string& reply) {
  return std::fwrite(reply.data(), 1, reply.size(), out) == reply.size() && std::fflush(out) == 0;
}

}  // namespace

int serve(std::FILE* in, std::FILE* out, Requests& engine) {
  // getline's buffer, grown by it and freed here.
  struct Buffer {
    char* bytes = nullptr;
    std::size_t cap = 0;
    ~Buffer() { std::free(bytes); }
  } buf;
  for (;;) {
    // getline counts the bytes after a NUL too, so a line is never cut short.
    ssize_t n = ::getline(&buf.bytes, &buf.cap, in);
    if (n < 0) break;  // the end of input, or a failed read
    std::string_view line(buf.bytes, static_cast<std::size_t>(n));
    if (line.ends_with('\n')) line.remove_suffix(1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!textfmt::ValidUTF8(line)) break;
    if (blank(line)) continue;
    if (!send(out, answer(line, engine))) break;
  }
  return 0;
}

}  // namespace tulvo::gpu
