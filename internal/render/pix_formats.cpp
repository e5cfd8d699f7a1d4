/*
 * Runs the program once, reads the second column of the table it prints, and answers name look-ups
 * from the set kept in memory.
 */
#include "internal/render/pix_formats.h"

#include <sstream>
#include <stop_token>
#include <vector>

#include "internal/osproc/run.h"

namespace tulvo::render {

std::optional<std::set<std::string>> ListPixFormats(const std::string& program) {
  osproc::Ran ran =
      osproc::Output(std::stop_token(), osproc::ProbeTime, program, {"-hide_banner", "-pix_fmts"});
  if (!ran.status.ok()) return std::nullopt;
  // The names follow a rule of dashes, one a line after a column of flags.
  std::istringstream lines(ran.output);
  std::set<std::string> names;
  bool table = false;
  for (std::string line; std::getline(lines, line);) {
    if (!table) {
      // The rule line itself is skipped too; names start on the line after it.
      table = line.starts_with("-----");
      continue;
    }
    std::istringstream fields(line);
    std::string flags, name;
    if (fields >> flags >> name) names.insert(name);
  }
  // A good exit without a single name counts as no answer, so PixFormatList will ask again.
  if (names.empty()) return std::nullopt;
  return names;
}

std::optional<bool> PixFormatList::Lists(const std::string& name) {
  // Also guards names_, which the first good probe fills.
  std::lock_guard lock(mu_);
  if (!names_) names_ = ListPixFormats(program_);
  if (!names_) return std::nullopt;
  return names_->contains(name);
}

std::optional<bool> FFmpegListsPix(const std::string& name) {
  static PixFormatList ffmpeg("ffmpeg");
  return ffmpeg.Lists(name);
}

}  // namespace tulvo::render
