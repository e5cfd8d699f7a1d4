// The SHA-256 of a file while it is being written: a thread of its own
// reads the file back behind the writer (from the page cache), so checking
// a download's digest costs the download no time of its own.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "internal/errs/error.h"

namespace tulvo::runtime {

class FileSum {
 public:
  // Starts reading the file at path from its start; its first `held` bytes
  // are already written.
  FileSum(std::string path, int64_t held);
  FileSum(const FileSum&) = delete;
  FileSum& operator=(const FileSum&) = delete;

  // The file now holds at least its first n bytes.
  void Grew(int64_t n);
  // Waits for the digest of the file's first n bytes (n no less than any
  // size told before), in lowercase hex; an error when they could not be read.
  errs::Result<std::string> Hex(int64_t n);

 private:
  void follow(std::stop_token stop);

  const std::string path_;
  std::mutex mu_;
  std::condition_variable_any grew_;
  int64_t written_ = 0;
  int64_t last_ = -1;  // the final size, once told
  std::optional<errs::Result<std::string>> sum_;  // once the last byte is read, or reading failed
  std::jthread reader_;  // last: it uses the fields above
};

}  // namespace tulvo::runtime
