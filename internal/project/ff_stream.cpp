#include "internal/project/ff_stream.h"

#include <algorithm>
#include <filesystem>

#include "internal/textfmt/textfmt.h"

namespace tulvo::project {

namespace {

// How much of a failed run's standard error its error keeps.
constexpr size_t errTail = 300;
// What is kept of standard error while a run goes on.
constexpr size_t keptReport = 64 * 1024;

}  // namespace

std::string FileArg(const std::string& path) {
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(path, ec);
  return "file:" + (ec ? path : abs.lexically_normal().string());
}

// FFmpeg unquotes a graph's option value twice: the graph's parser first
// (quotes, backslashes and its separators [ ] , ;), then the filter's
// option parser (quotes, backslashes and ":"). So the path goes in single
// quotes, each quote in it as '\'', and that text is escaped once more for
// the graph.
std::string FilterValue(const std::string& path) {
  std::string quoted = "'";
  for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  std::string out;
  for (char c : quoted) {
    if (std::string_view("\\'[],;").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

void KeepReport(std::string& kept, std::string_view block) {
  kept.append(block);
  if (kept.size() > 2 * keptReport) kept.erase(0, kept.size() - keptReport);
}

errs::Error Failure(const errs::Error& ended, std::string_view report) {
  std::string tail = textfmt::TrimSpace(report);
  if (tail.empty()) return ended;
  size_t from = tail.size() > errTail ? tail.size() - errTail : 0;
  while (from < tail.size() && (static_cast<unsigned char>(tail[from]) & 0xC0) == 0x80) ++from;
  return errs::Error(ended.kind(), ended.message() + ": " + tail.substr(from));
}

errs::Status Streamed(std::stop_token stop, std::chrono::nanoseconds limit, std::string program,
                      std::vector<std::string> args, const osproc::Sink& onOut,
                      const osproc::Sink& onErr) {
  std::string report;
  auto keep = [&](std::string_view block) {
    if (onErr) onErr(block);
    KeepReport(report, block);
  };
  osproc::Command cmd{.program = std::move(program), .args = std::move(args)};
  errs::Status st = osproc::Stream(std::move(stop), limit, cmd, onOut, keep);
  if (st || osproc::GaveUp(st)) return st;
  return Failure(st.error(), report);
}

errs::Status FFStream(std::stop_token stop, std::vector<std::string> args,
                      const osproc::Sink& onOut, const osproc::Sink& onErr) {
  return Streamed(std::move(stop), osproc::EncodeTime, "ffmpeg", std::move(args), onOut, onErr);
}

void Lines::operator()(std::string_view block) {
  while (!block.empty()) {
    const size_t end = block.find('\n');
    const std::string_view piece = block.substr(0, end);
    if (!tooLong_) {
      if (part_.size() + piece.size() > longest_) {
        tooLong_ = true;
        part_.clear();
      } else {
        part_.append(piece);
      }
    }
    if (end == std::string_view::npos) return;
    if (!tooLong_) {
      if (!part_.empty() && part_.back() == '\r') part_.pop_back();
      each_(part_);
    }
    part_.clear();
    tooLong_ = false;
    block.remove_prefix(end + 1);
  }
}

void Lines::Finish() {
  if (!tooLong_ && !part_.empty()) {
    if (part_.back() == '\r') part_.pop_back();
    each_(part_);
  }
  part_.clear();
  tooLong_ = false;
}

void Frames::operator()(std::string_view block) {
  if (bytes_ == 0) return;
  while (!block.empty()) {
    if (part_.empty() && block.size() >= bytes_) {
      each_(block.substr(0, bytes_));
      block.remove_prefix(bytes_);
      continue;
    }
    const size_t n = std::min(bytes_ - part_.size(), block.size());
    part_.append(block.substr(0, n));
    block.remove_prefix(n);
    if (part_.size() == bytes_) {
      each_(part_);
      part_.clear();
    }
  }
}

}  // namespace tulvo::project
