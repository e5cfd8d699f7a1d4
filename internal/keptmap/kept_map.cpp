#include "internal/keptmap/kept_map.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tulvo::keptmap {

KeptMap::~KeptMap() {
  closeOpened();
  unmap();
}

void KeptMap::closeOpened() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void KeptMap::unmap() {
  if (bytes_) ::munmap(bytes_, size_);
  bytes_ = nullptr;
  mapped_ = false;
}

int KeptMap::open(const std::string& path) {
  closeOpened();
  openedSize_ = 0;
  fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
    const int code = errno;
    closeOpened();
    // Whatever the name leads to now, the file last mapped is not to be
    // held on to (it may be deleted and still take its memory).
    unmap();
    return code;
  }
  openedDev_ = st.st_dev;
  openedIno_ = st.st_ino;
  openedSize_ = uint64_t(st.st_size);
  return 0;
}

int KeptMap::map() {
  fresh_ = false;
  // The mapping holds its file, so no other file can take its inode number
  // while it is kept: device and inode say surely that it is the same file.
  const bool same = mapped_ && dev_ == openedDev_ && ino_ == openedIno_ && size_ == openedSize_;
  int code = 0;
  if (!same) {
    unmap();
    if (openedSize_ > 0) {
      void* map = ::mmap(nullptr, openedSize_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
      if (map == MAP_FAILED)
        code = errno;
      else
        bytes_ = static_cast<unsigned char*>(map);
    }
    if (code == 0) {
      mapped_ = true;
      fresh_ = true;
      dev_ = openedDev_;
      ino_ = openedIno_;
      size_ = openedSize_;
    }
  }
  closeOpened();
  return code;
}

}  // namespace tulvo::keptmap
