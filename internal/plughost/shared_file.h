// Shared files: the pictures and samples the backend and a helper pass
// between them, one file per helper process (and per native viewer). The
// backend reads and writes them at offsets (the GPU client alone maps its
// own: SharedMap); the helper maps the file a request names.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "internal/errs/error.h"
#include "internal/osproc/fd.h"

namespace tulvo::plughost {

class SharedFile {
 public:
  // A new file "<prefix>-<backend pid>-<number>.shm", readable and
  // writable by its owner only, in /dev/shm (the temporary folder on a
  // system without it). The first call of a backend process first sweeps
  // the folder of files that backends which have ended left behind.
  static errs::Result<SharedFile> Make(std::string_view prefix);

  SharedFile(SharedFile&& other) noexcept
      : path_(std::exchange(other.path_, {})), fd_(std::move(other.fd_)) {}
  SharedFile& operator=(SharedFile&& other) noexcept;
  SharedFile(const SharedFile&) = delete;
  SharedFile& operator=(const SharedFile&) = delete;
  // Closes and deletes the file.
  ~SharedFile();

  // The full path, as requests name the file.
  const std::string& Path() const { return path_; }
  int Fd() const { return fd_.get(); }

  errs::Result<uint64_t> Size() const;
  // Makes the file at least size bytes long, the new bytes zero; a file
  // already that long is left as it is (only SetLength shrinks one).
  errs::Status Grow(uint64_t size);
  // Sets the length, for a caller that keeps its own account of it.
  errs::Status SetLength(uint64_t size);
  // Sets the length and takes the storage for all of it now, so that a
  // full folder fails here rather than at a later write.
  errs::Status Reserve(uint64_t size);
  // Positioned writes and reads of exactly the bytes given; a read that
  // meets the end of the file fails.
  errs::Status WriteAt(uint64_t offset, std::span<const std::byte> bytes);
  errs::Status ReadAt(uint64_t offset, std::span<std::byte> into);

 private:
  SharedFile(std::string path, osproc::Fd fd) : path_(std::move(path)), fd_(std::move(fd)) {}
  void remove();

  std::string path_;
  osproc::Fd fd_;
};

// Deletes every shared file this backend process made and has not deleted
// yet; the exit paths call it. Helper processes are left running.
void Cleanup();

// Whether a process of that id runs (one of another user counts).
bool Alive(pid_t pid);

// The sweep of one folder: deletes the shared files whose process id names
// a process that has ended; a name without a decimal id, and the files of
// this process, are kept.
void sweepFolder(const std::string& folder);

// The folder shared files are made in.
std::string sharedFolder();

}  // namespace tulvo::plughost
