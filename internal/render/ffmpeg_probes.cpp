#include "internal/render/ffmpeg_probes.h"

#include <cstdlib>
#include <stop_token>
#include <string_view>
#include <vector>

#include "internal/osproc/run.h"

namespace tulvo::render {

namespace {

bool printsWithin(const std::string& program, std::vector<std::string> args,
                  std::string_view word) {
  osproc::Ran ran = osproc::Output(std::stop_token(), osproc::ProbeTime, program, std::move(args));
  return ran.status.ok() && ran.output.find(word) != std::string::npos;
}

}  // namespace

bool ListsZscale(const std::string& program) {
  return printsWithin(program, {"-hide_banner", "-filters"}, " zscale ");
}

bool KnowsAlphaModes(const std::string& program) {
  return printsWithin(program, {"-hide_banner", "-h", "filter=setparams"}, "alpha_mode");
}

bool HasZscale() {
  static const bool has = [] {
    const char* off = std::getenv("EDITOR_NO_ZSCALE");
    return (off == nullptr || *off == '\0') && ListsZscale("ffmpeg");
  }();
  return has;
}

bool HasAlphaModes() {
  static const bool has = KnowsAlphaModes("ffmpeg");
  return has;
}

}  // namespace tulvo::render
