/*
 * Opens a viewer's frame file, checks that its header and length agree, and then serves positioned
 * reads and writes on it. Open tests in turn the path, the opened file's type and owner, and the
 * first 24 bytes, and makes a ViewFile only once all of them pass. The length can change
 * afterwards, so LongEnough measures it again against the sizes Open kept.
 */
#include "shell/viewer/view_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "internal/server/picture/viewer/frame_layout.h"

namespace tulvo::shell {
namespace {

// Only a name of the view prefix directly in the folder: no other folder,
// no link and no "..".
bool inViewFolder(const std::string& path, const std::string& folder) {
  // The slash keeps out a sibling folder whose name merely begins with this one's.
  const std::string start = folder + "/";
  if (!path.starts_with(start)) return false;
  const std::string name = path.substr(start.size());
  return name.starts_with(viewer::kViewPrefix) && name.find('/') == std::string::npos;
}

}  // namespace

uint64_t PixelBase(uint32_t slots) {
  const uint64_t heads = viewer::kSlotsAt + viewer::kSlotHeader * slots;
  // Rounds up to a multiple of 4096: 4096 stays as it is, 4097 becomes 8192.
  return (heads + 4095) / 4096 * 4096;
}

uint64_t NeededLength(const ViewHeader& h) {
  // Widened before the product: 64 slots of 8192 × 8192 are 2^32 pixels, which 32 bits would wrap
  // to 0.
  return PixelBase(h.slots) + uint64_t(h.slots) * h.width * h.height * viewer::kBytesPerPixel;
}

errs::Result<std::shared_ptr<ViewFile>> ViewFile::Open(const std::string& path) {
  return Open(path, viewer::kViewFolder);
}

errs::Result<std::shared_ptr<ViewFile>> ViewFile::Open(const std::string& path,
                                                      const std::string& folder) {
  if (!inViewFolder(path, folder)) return errs::Error(kNotAViewFile);
  // Non-blocking, so that a pipe under the name cannot hold the UI thread.
  osproc::Fd fd(::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return errs::Error(std::system_category().message(errno));
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) return errs::Error(std::system_category().message(errno));
  // Asked of the descriptor, not the path, so the answer holds for the very file read below even
  // if the name is replaced meanwhile.
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return errs::Error(kNotAViewFile);
  uint8_t head[24];
  for (size_t got = 0; got < sizeof head;) {
    ssize_t n = ::pread(fd.get(), head + got, sizeof head - got, off_t(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errs::Error(std::system_category().message(errno));
    if (n == 0) return errs::Error("unexpected end of file");
    got += size_t(n);
  }
  if (std::memcmp(head, viewer::kMagic, 4) != 0 || LittleU32(head + 4) != viewer::kVersion ||
      LittleU32(head + 16) != viewer::kRGB48)
    return errs::Error(kNotAViewFile);
  ViewHeader h{LittleU32(head + 8), LittleU32(head + 12), LittleU32(head + 20)};
  auto side = [](uint32_t v) { return v >= uint32_t(viewer::kSmallest) && v <= uint32_t(viewer::kLargest); };
  // The length is compared last, so NeededLength sees only sides and a slot count already in
  // range.
  if (!side(h.width) || !side(h.height) || h.slots < 1 || h.slots > kMostSlots ||
      uint64_t(st.st_size) < NeededLength(h))
    return errs::Error(kNotAViewFile);
  return std::shared_ptr<ViewFile>(new ViewFile(std::move(fd), h));
}

bool ViewFile::LongEnough() const {
  struct stat st{};
  return ::fstat(fd_.get(), &st) == 0 && uint64_t(st.st_size) >= NeededLength(header_);
}

bool ViewFile::ReadAt(uint64_t offset, std::span<uint8_t> into) const {
  for (size_t got = 0; got < into.size();) {
    ssize_t n = ::pread(fd_.get(), into.data() + got, into.size() - got, off_t(offset + got));
    if (n < 0 && errno == EINTR) continue;
    // 0 means the file ended before into was full; the bytes read until then stay in it.
    if (n <= 0) return false;
    got += size_t(n);
  }
  return true;
}

bool ViewFile::WriteAt(uint64_t offset, std::span<const uint8_t> bytes) const {
  for (size_t put = 0; put < bytes.size();) {
    ssize_t n = ::pwrite(fd_.get(), bytes.data() + put, bytes.size() - put, off_t(offset + put));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    put += size_t(n);
  }
  return true;
}

}  // namespace tulvo::shell
