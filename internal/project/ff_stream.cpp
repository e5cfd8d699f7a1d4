#include "internal/project/ff_stream.h"

#include <filesystem>

#include <fmt/format.h>

#include "internal/textfmt/textfmt.h"

namespace tulvo::project {

namespace {

// How much of a failed run's standard error its error keeps.
constexpr size_t errTail = 300;

}  // namespace

std::string FileArg(const std::string& path) {
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(path, ec);
  return "file:" + (ec ? path : abs.lexically_normal().string());
}

errs::Status Streamed(std::stop_token stop, std::chrono::nanoseconds limit, std::string program,
                      std::vector<std::string> args, const osproc::Sink& onOut,
                      const osproc::Sink& onErr) {
  std::string tail;
  auto keep = [&](std::string_view block) {
    if (onErr) onErr(block);
    tail.append(block);
    if (tail.size() > 4 * errTail) tail.erase(0, tail.size() - errTail);
  };
  osproc::Command cmd{.program = std::move(program), .args = std::move(args)};
  errs::Status st = osproc::Stream(std::move(stop), limit, cmd, onOut, keep);
  if (st || osproc::GaveUp(st)) return st;
  std::string said = textfmt::TrimSpace(tail);
  if (said.size() > errTail) said.erase(0, said.size() - errTail);
  return errs::Error(st.error().message(), "", errs::Error(said));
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

}  // namespace tulvo::project
