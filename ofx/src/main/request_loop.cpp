/*
 * Reads requests line by line, answers each through reply and flushes the answer before the next
 * line is read. A scan goes to listPlugins; a render maps the shared file, checks that both
 * pictures lie inside it and lets renderPlugin work directly on the mapped bytes. One KeptMap
 * lives as long as serve, so renders can reuse the mapping. answerFd and faultAnswer are filled in
 * ahead of a plug-in's run, so reportFault has its reply ready if the run faults.
 */
#include "ofx/src/main/request_loop.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>

#include "internal/keptmap/kept_map.h"
#include "ofx/src/host/entry.h"
#include "ofx/src/main/host_texts.h"
#include "ofx/src/main/request.h"
#include "ofx/src/main/utf8.h"

namespace tulvo::ofx {
namespace {

// Takes over a text of the host layer: it is copied, with bad UTF-8 mended, before freeText
// releases it. Null becomes nullopt, which render reads as success.
std::optional<std::string> takeText(char* text) {
  if (!text) return std::nullopt;
  std::string copy = mendedUtf8(text);
  freeText(text);
  return copy;
}

std::string failed(const std::string& error) {
  return "{\"error\":" + jsonQuoted(error) + ",\"ok\":false}";
}

std::string osError(int code) {
  return "the shared file: " + std::string(std::strerror(code)) + " (os error " +
         std::to_string(code) + ")";
}

// The sum is checked for overflow first: at = 2^64 - 8 with size 16 would wrap to 8 and seem to
// fit.
bool fits(uint64_t at, uint64_t size, uint64_t length) {
  uint64_t end;
  return !__builtin_add_overflow(at, size, &end) && end <= length;
}

// madvise wants a start on a page boundary, so the start is rounded down and the size grows by the
// same amount. With pages of 4096, at 5000 and size 100 become 4096 and 1004, and the end stays
// 5100.
void prefault(unsigned char* map, uint64_t at, uint64_t size, int advice) {
  const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
  const uint64_t start = at / page * page;
  madvise(map + start, size + (at - start), advice);
}

// The answer a render gives when its plug-in writes outside the pictures,
// made before the plug-in runs: the fault handler only writes it.
int answerFd = -1;
std::string faultAnswer;

// Writes to the descriptor itself, past the buffer of stdio; serve flushes after each reply, so no
// earlier answer is still waiting there. A short write is continued, an error or zero ends the
// attempt.
void reportFault() {
  if (answerFd < 0) return;
  for (size_t done = 0; done < faultAnswer.size();) {
    const ssize_t n = write(answerFd, faultAnswer.data() + done, faultAnswer.size() - done);
    if (n <= 0) return;
    done += size_t(n);
  }
}

std::string render(const Req& req, keptmap::KeptMap& shared) {
  // Must come before the casts to uint64_t below, which would turn a negative side into a huge
  // one.
  if (req.w < 1 || req.h < 1) return failed("no picture");
  if (int code = shared.open(req.shm)) return failed(osError(code));
  if (int code = shared.map()) return failed(osError(code));
  const uint64_t length = shared.length();
  uint64_t size;
  // A picture takes w * h * 16 bytes, 33177600 for 1920 by 1080. The order of the tests matters:
  // once fits has passed, the sums in the overlap test can't overflow. Pictures that merely touch,
  // such as in 0 and out 33177600, are accepted.
  bool ok = !__builtin_mul_overflow(uint64_t(req.w), uint64_t(req.h), &size) &&
            !__builtin_mul_overflow(size, uint64_t(16), &size) && fits(req.in, size, length) &&
            fits(req.out, size, length) && !(req.in < req.out + size && req.out < req.in + size);
  if (!ok) return failed("the pictures don't fit the shared file");
  std::string params = paramText(req.params);
  // Both texts are passed on as C strings, which a NUL inside would cut short.
  if (req.plugin.find('\0') != std::string::npos) return failed("a bad plug-in id");
  if (params.find('\0') != std::string::npos) return failed("a bad parameter");
  unsigned char* bytes = shared.bytes();
  if (shared.fresh()) {
    // Every page of both pictures is read or written: faulted in at once,
    // not one fault a page (a kernel without these advices faults them as
    // used). A kept mapping has them already.
    prefault(bytes, req.in, size, MADV_POPULATE_READ);
    prefault(bytes, req.out, size, MADV_POPULATE_WRITE);
  }
  // Carries its own newline, because reportFault writes it as it stands while serve adds one to
  // ordinary replies.
  faultAnswer =
      failed("the plug-in " + req.plugin + " wrote outside its picture and stopped the host") +
      "\n";
  char* answer = renderPlugin(req.plugin.c_str(), params.c_str(), req.w, req.h,
                              reinterpret_cast<const float*>(bytes + req.in),
                              reinterpret_cast<float*>(bytes + req.out), req.time,
                              {.fps = req.fps,
                               .projectWidth = req.projectW,
                               .projectHeight = req.projectH,
                               .scaleX = req.scaleX,
                               .scaleY = req.scaleY});
  // Written back whatever the plug-in said; a failure here changes nothing.
  msync(bytes, length, MS_SYNC);
  std::optional<std::string> error = takeText(answer);
  if (error) return failed(*error);
  return "{\"ok\":true}";
}

std::string reply(std::string_view line, keptmap::KeptMap& shared) {
  Req req;
  if (auto fault = decodeRequest(line, req)) return failed("not a request: " + *fault);
  switch (req.op) {
    case Req::Hello:
      return "{\"ok\":true,\"protocol\":1}";
    case Req::Scan:
      return "{\"ok\":true,\"plugins\":" + writeJson(listPlugins(req.dirs)) + "}";
    case Req::Render:
      return render(req, shared);
  }
  return "";
}

}  // namespace

Json listPlugins(const std::vector<std::string>& dirs) {
  std::string folders;
  for (const std::string& entry : pluginFolders(dirs)) {
    folders += entry;
    folders += '\n';
  }
  folders.pop_back();
  // A NUL in a folder name would end the C string in the middle of the list, so the whole list is
  // dropped instead.
  if (folders.find('\0') != std::string::npos) folders.clear();
  // No text from the scan and text that isn't JSON both end as an empty array, so the reply still
  // has its plugins member.
  std::string text = takeText(scanPlugins(folders.c_str())).value_or("[]");
  Json value;
  std::string error;
  if (!readJson(text, value, error)) value = Json{.kind = Json::Array};
  return value;
}

int serve(std::FILE* in, std::FILE* out) {
  char* buffer = nullptr;
  size_t capacity = 0;
  keptmap::KeptMap shared;
  // Set before the handler is registered, as reportFault does nothing without a descriptor.
  answerFd = fileno(out);
  onPictureFault(reportFault);
  for (;;) {
    // getline reuses and may move the buffer, so line is good only until the next round; the loop
    // is left by break so that the buffer is freed.
    ssize_t n = getline(&buffer, &capacity, in);
    if (n < 0) break;  // the end, or a read error
    std::string_view line(buffer, size_t(n));
    if (!line.empty() && line.back() == '\n') {
      line.remove_suffix(1);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    }
    if (!validUtf8(line)) break;
    if (onlyWhiteSpace(line)) continue;
    std::string answer = reply(line, shared) + "\n";
    if (std::fwrite(answer.data(), 1, answer.size(), out) != answer.size() || std::fflush(out) != 0)
      break;
  }
  std::free(buffer);
  return 0;
}

}  // namespace tulvo::ofx
