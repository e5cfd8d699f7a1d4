#include "internal/render/ffmpeg_probes.h"

#include <cstdlib>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string_view>
#include <vector>

#include "internal/osproc/command.h"
#include "internal/osproc/run.h"

namespace tulvo::render {

namespace {

// Whether the program ran well and printed the word; none when it never
// started.
std::optional<bool> printsWithin(const std::string& program, std::vector<std::string> args,
                                 std::string_view word) {
  osproc::Command cmd;
  cmd.program = program;
  cmd.args = std::move(args);
  osproc::Ran ran = osproc::Run(std::stop_token(), osproc::ProbeTime, cmd, osproc::Collect::output);
  if (cmd.pid == 0) return std::nullopt;
  return ran.status.ok() && ran.output.find(word) != std::string::npos;
}

// One answer for the run, asked by the first caller while later ones wait.
// An FFmpeg that did not start leaves no answer, so one put in place later
// is still asked.
class Kept {
 public:
  template <typename Probe>
  bool get(Probe probe) {
    std::lock_guard hold(mu_);
    if (!known_) known_ = probe();
    return known_.value_or(false);
  }

 private:
  std::mutex mu_;
  std::optional<bool> known_;
};

std::optional<bool> listsZscale(const std::string& program) {
  return printsWithin(program, {"-hide_banner", "-filters"}, " zscale ");
}

std::optional<bool> knowsAlphaModes(const std::string& program) {
  return printsWithin(program, {"-hide_banner", "-h", "filter=setparams"}, "alpha_mode");
}

std::optional<bool> listsVAAPI(const std::string& program) {
  return printsWithin(program, {"-hide_banner", "-hwaccels"}, "\nvaapi\n");
}

}  // namespace

bool ListsVAAPI(const std::string& program) { return listsVAAPI(program).value_or(false); }

bool ListsZscale(const std::string& program) { return listsZscale(program).value_or(false); }

bool KnowsAlphaModes(const std::string& program) {
  return knowsAlphaModes(program).value_or(false);
}

bool HasZscale() {
  static Kept has;
  return has.get([]() -> std::optional<bool> {
    const char* off = std::getenv("EDITOR_NO_ZSCALE");
    if (off != nullptr && *off != '\0') return false;
    return listsZscale("ffmpeg");
  });
}

bool HasAlphaModes() {
  static Kept has;
  return has.get([] { return knowsAlphaModes("ffmpeg"); });
}

bool HasVAAPI() {
  static Kept has;
  return has.get([] { return listsVAAPI("ffmpeg"); });
}

}  // namespace tulvo::render
