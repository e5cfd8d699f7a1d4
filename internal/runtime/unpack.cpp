/*
 * Unpacks a zip or tar archive into a folder, entry by entry, under caps on bytes and entries.
 * Unzip and Unpack each build one unpacker and call Run once; Run cleans an entry's name with
 * inside, then makes its folder, file or link through descriptors from openBeneath. Links are
 * checked by their text when made and again by linksStayInside at the end of the archive, as a
 * later link can change where an earlier one leads. The first error ends the run, and what was
 * unpacked before it stays in the folder.
 */
#include "internal/runtime/unpack.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include <fmt/format.h>

namespace tulvo::runtime {

namespace {

constexpr size_t kBlock = 256 << 10;

// Owns one descriptor and closes it on leaving the scope. Copying is off because two owners would
// close the same number twice, the second time perhaps after the system has given it to another
// file.
struct fd {
  int n = -1;
  explicit fd(int v) : n(v) {}
  fd(const fd&) = delete;
  fd& operator=(const fd&) = delete;
  ~fd() {
    if (n >= 0) ::close(n);
  }
};

// The default argument reads errno where sysErr is called, so no other system call may come
// between the failing one and this.
std::error_code sysErr(int e = errno) { return {e, std::generic_category()}; }

// Opens rel below root; any step that would leave root (a "..", an absolute
// link, a link chain) fails with EXDEV.
int openBeneath(int root, const std::string& rel, uint64_t flags, mode_t mode = 0) {
  open_how how{};
  how.flags = flags | O_CLOEXEC;
  how.mode = (flags & O_CREAT) ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  for (;;) {
    // An empty rel means root itself; passed on as it is, it would fail with ENOENT. A failure
    // returns -1 with errno left for the caller.
    long r = ::syscall(SYS_openat2, root, rel.empty() ? "." : rel.c_str(), &how, sizeof how);
    if (r >= 0 || errno != EINTR) return int(r);
  }
}

// The cleaned parts of a relative path, or nothing when it climbs out.
std::optional<std::vector<std::string>> cleanParts(std::string_view path) {
  std::vector<std::string> parts;
  // For "a/./b//c/../d" the parts grow to a, b, c, then ".." drops c and d follows: a, b, d. An
  // empty path runs the loop once and gives no parts.
  for (size_t at = 0; at <= path.size();) {
    size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    std::string_view p = path.substr(at, end - at);
    at = end + 1;
    if (p.empty() || p == ".") continue;
    if (p == "..") {
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
    } else {
      parts.emplace_back(p);
    }
  }
  return parts;
}

std::string joined(const std::vector<std::string>& parts, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += (i ? "/" : "") + parts[i];
  return out;
}

using archivePtr = std::unique_ptr<struct archive, int (*)(struct archive*)>;

// Good for one Run: written_, entries_ and links_ are not reset, and root_ is borrowed from a
// local of Run that closes it on return. refusal_ belongs to the caller and may be null.
class unpacker {
 public:
  unpacker(const std::string& archive, const std::string& folder, const Caps& caps,
           Refusal* refusal)
      : archive_(archive), folder_(folder), caps_(caps), refusal_(refusal) {}

  errs::Status Run(bool zip) {
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    if (ec) return errs::Error::System("mkdir", folder_, ec);
    fd root(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.n < 0) return errs::Error::System("open", folder_, sysErr());
    root_ = root.n;
    archivePtr in(archive_read_new(), archive_read_free);
    if (zip) {
      archive_read_support_format_zip(in.get());
    } else {
      archive_read_support_format_tar(in.get());
      archive_read_support_filter_gzip(in.get());
      archive_read_support_filter_xz(in.get());
    }
    if (archive_read_open_filename(in.get(), archive_.c_str(), kBlock) != ARCHIVE_OK)
      return readErr(in.get());
    std::vector<char> buf(kBlock);
    for (;;) {
      archive_entry* e = nullptr;
      int r = archive_read_next_header(in.get(), &e);
      if (r == ARCHIVE_EOF) return linksStayInside();
      if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return readErr(in.get());
      // Counted before the skips below, so a skipped entry uses up the cap too. With a cap of 10
      // the 11th header is refused.
      if (caps_.entries && ++entries_ > caps_.entries)
        return tooBig(fmt::format("{} holds more than {} entries", archive_, caps_.entries));
      const std::string name = archive_entry_pathname(e) ? archive_entry_pathname(e) : "";
      auto place = inside(name);
      if (!place) return refused(name, place.error());
      // An empty place, such as that of "./", must not go further: dirs and link use parts.size()
      // - 1, which would wrap around.
      if (place->empty()) continue;
      // A hard link is skipped whatever its type says.
      if (archive_entry_hardlink(e)) continue;
      errs::Status st;
      switch (archive_entry_filetype(e)) {
        case AE_IFDIR:
          st = dirs(name, *place, true);
          break;
        case AE_IFREG:
          // A size said up front that passes the cap is refused before a byte is written.
          if (caps_.bytes && archive_entry_size_is_set(e) &&
              written_ + uint64_t(std::max<la_int64_t>(0, archive_entry_size(e))) > caps_.bytes)
            return tooBigBytes();
          st = file(in.get(), name, *place, archive_entry_perm(e), buf);
          break;
        case AE_IFLNK:
          if (!zip)
            st = link(name, *place, archive_entry_symlink(e) ? archive_entry_symlink(e) : "");
          break;
        case AE_IFCHR:
        case AE_IFBLK:
        case AE_IFIFO:
        case AE_IFSOCK:
          return refused(name,
                         errs::Error(errs::Kind::refused,
                                     fmt::format("{} is a device, pipe or socket", Shown(name))));
        default:
          break;
      }
      if (!st) return st;
    }
  }

 private:
  // Serves failures at open, header and data alike. A system error leaves refusal_ as the caller
  // gave it, so unreadable means the archive itself is at fault.
  errs::Error readErr(struct archive* a) {
    const char* why = archive_error_string(a);
    int e = archive_errno(a);
    std::string text = fmt::format("unpack {}: {}", archive_, why ? why : "failed");
    // A damaged archive (EILSEQ) is its own cause; only the system's errors keep a code.
    if (e > 0 && e != EILSEQ) return errs::Error::System("unpack", archive_, sysErr(e));
    if (refusal_) refusal_->kind = Refusal::Kind::unreadable;
    return errs::Error(text);
  }

  errs::Error refused(const std::string& name, errs::Error err) {
    if (refusal_) *refusal_ = {.kind = Refusal::Kind::unsafe, .entry = Shown(name)};
    return err;
  }

  errs::Error outside(const std::string& name) {
    return refused(name, errs::Error(errs::Kind::refused,
                                     fmt::format("{} would land outside its folder", Shown(name))));
  }

  errs::Error linksOut(const std::string& name) {
    return refused(name, errs::Error(errs::Kind::refused,
                                     fmt::format("{} links outside its folder", Shown(name))));
  }

  errs::Error tooBig(std::string text) {
    if (refusal_) refusal_->kind = Refusal::Kind::tooBig;
    return errs::Error(errs::Kind::refused, std::move(text));
  }

  errs::Error tooBigBytes() {
    return tooBig(fmt::format("{} unpacks to more than {} bytes", archive_, caps_.bytes));
  }

  // An error of a step below the folder: leaving it is refused, the rest
  // keeps the system's code.
  errs::Error stepErr(const char* op, const std::string& name, int e) {
    if (e == EXDEV) return outside(name);
    return errs::Error::System(op, folder_ + "/" + name, sysErr(e));
  }

  // Makes the folders of place (the last part too when whole).
  errs::Status dirs(const std::string& name, const std::string& place, bool whole) {
    // place comes from inside, so cleanParts cannot fail here. For "a/b/c" with whole false this
    // makes a below the root, then b below a. Each parent is opened anew from root_, so a link in
    // the way is still resolved beneath the folder.
    auto parts = *cleanParts(place);
    size_t n = whole ? parts.size() : parts.size() - 1;
    for (size_t i = 0; i < n; ++i) {
      fd parent(openBeneath(root_, joined(parts, i), O_RDONLY | O_DIRECTORY));
      if (parent.n < 0) return stepErr("open", name, errno);
      if (::mkdirat(parent.n, parts[i].c_str(), 0755) != 0 && errno != EEXIST)
        return stepErr("mkdir", name, errno);
    }
    return {};
  }

  errs::Status file(struct archive* in, const std::string& name, const std::string& place,
                    mode_t perm, std::vector<char>& buf) {
    if (auto st = dirs(name, place, false); !st) return st;
    // The owner may always read and write; execute bits stay.
    const mode_t mode = (perm & 0755) | 0644;
    fd out(openBeneath(root_, place, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, mode));
    // O_NOFOLLOW gives ELOOP when a link from an earlier entry stands at the file's own place; it
    // is refused as leaving the folder instead of being written through.
    if (out.n < 0) return stepErr("create", name, errno == ELOOP ? EXDEV : errno);
    for (;;) {
      la_ssize_t got = archive_read_data(in, buf.data(), buf.size());
      if (got == 0) break;
      if (got < 0) return readErr(in);
      // Counted and checked before the write, so this run never writes more than the cap, even
      // when an entry gives no size up front.
      written_ += uint64_t(got);
      if (caps_.bytes && written_ > caps_.bytes) return tooBigBytes();
      for (la_ssize_t off = 0; off < got;) {
        ssize_t put = ::write(out.n, buf.data() + off, size_t(got - off));
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return stepErr("write", name, errno);
        off += put;
      }
    }
    // The umask may have taken bits from the mode at open, and a file that was already there keeps
    // its old mode, so it is set again. 0700 becomes 0744 and 0777 becomes 0755.
    if (::fchmod(out.n, mode) != 0) return stepErr("chmod", name, errno);
    int closed = ::close(out.n);
    // Cleared before the result is looked at, or the destructor would close the number again.
    // Closing by hand lets a write error that shows up only at close fail the entry.
    out.n = -1;
    if (closed != 0) return stepErr("close", name, errno);
    return {};
  }

  errs::Status link(const std::string& name, const std::string& place, const std::string& target) {
    auto parts = *cleanParts(place);
    std::string from = joined(parts, parts.size() - 1);
    // The target is read from the link's own folder: for lib/a, "../b" cleans to b and passes,
    // while "../../b" climbs out of the root and is refused.
    if (target.empty() || target.front() == '/' ||
        !cleanParts((from.empty() ? "" : from + "/") + target))
      return linksOut(name);
    if (auto st = dirs(name, place, false); !st) return st;
    fd parent(openBeneath(root_, from, O_RDONLY | O_DIRECTORY));
    if (parent.n < 0) return stepErr("open", name, errno);
    if (::symlinkat(target.c_str(), parent.n, parts.back().c_str()) != 0)
      return stepErr("symlink", name, errno);
    links_.emplace_back(name, place);
    return {};
  }

  // Each link checked alone may still lead out through another one made
  // after it: once all are made, each must resolve below the folder.
  errs::Status linksStayInside() {
    for (const auto& [name, place] : links_) {
      // O_PATH resolves the link without opening its target for reading. Only EXDEV counts: a link
      // whose target is absent fails with ENOENT and is kept.
      fd at(openBeneath(root_, place, O_PATH));
      if (at.n < 0 && errno == EXDEV) return linksOut(name);
    }
    return {};
  }

  std::string archive_, folder_;
  Caps caps_;
  Refusal* refusal_ = nullptr;
  uint64_t written_ = 0, entries_ = 0;
  int root_ = -1;
  std::vector<std::pair<std::string, std::string>> links_;  // entry name, place
};

}  // namespace

errs::Result<std::string> inside(std::string_view name) {
  std::string path(name);
  for (char& c : path)
    if (c == '\\') c = '/';
  auto parts = path.starts_with('/') ? std::nullopt : cleanParts(path);
  if (!parts)
    return errs::Error(errs::Kind::refused,
                       fmt::format("{} would land outside its folder", Shown(name)));
  return joined(*parts, parts->size());
}

std::string Shown(std::string_view name) {
  constexpr size_t kLongest = 200;
  std::string out;
  for (size_t i = 0; i < name.size();) {
    // Tested between characters, so the cut never splits a sequence or an escape: at 199 bytes a
    // six-byte escape still goes in and makes 205. A name that ends at exactly 200 gets no
    // ellipsis.
    if (out.size() >= kLongest) {
      out += "\u2026";
      break;
    }
    const auto c = static_cast<unsigned char>(name[i]);
    if (c == '\\') {
      out += "\\\\";
      ++i;
      continue;
    }
    if (c >= 0x20 && c < 0x7f) {
      out += char(c);
      ++i;
      continue;
    }
    // A whole UTF-8 sequence is kept unless it is a control or a mark
    // that reorders the text around it.
    size_t n = c >= 0xf0 && c < 0xf5 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 && c < 0xe0 ? 2 : 0;
    if (c >= 0xf5) n = 0;
    // Takes the payload bits of the lead byte; the loop adds six per following byte. For e2 80 ae,
    // cp goes from 2 to 0x80 to 0x202e.
    uint32_t cp = n == 2 ? c & 0x1f : n == 3 ? c & 0x0f : c & 0x07;
    bool whole = n > 0 && i + n <= name.size();
    for (size_t k = 1; whole && k < n; ++k) {
      const auto cc = static_cast<unsigned char>(name[i + k]);
      whole = (cc & 0xc0) == 0x80;
      cp = (cp << 6) | (cc & 0x3f);
    }
    // Overlong forms, surrogates and values past 0x10ffff are not UTF-8. Two-byte forms need no
    // test, as their lead byte starts at 0xc2.
    whole = whole && !(n == 3 && cp < 0x800) && !(n == 4 && (cp < 0x10000 || cp > 0x10ffff)) &&
            !(cp >= 0xd800 && cp <= 0xdfff);
    if (!whole) {
      out += fmt::format("\\x{:02x}", c);
      // Only one byte is passed, so the next is judged anew. ASCII controls come here too, with n
      // at 0: a newline becomes \x0a.
      ++i;
      continue;
    }
    const bool hidden = cp < 0xa0 || (cp >= 0x200b && cp <= 0x200f) ||
                        (cp >= 0x202a && cp <= 0x202e) || (cp >= 0x2066 && cp <= 0x2069) ||
                        cp == 0xfeff;
    if (hidden)
      out += fmt::format("\\u{:04x}", cp);
    else
      out.append(name.substr(i, n));
    i += n;
  }
  return out;
}

errs::Status Unzip(const std::string& archive, const std::string& folder, const Caps& caps,
                   Refusal* refusal) {
  return unpacker(archive, folder, caps, refusal).Run(true);
}

errs::Status Unpack(const std::string& archive, const std::string& file, const std::string& folder,
                    const Caps& caps, Refusal* refusal) {
  // The ending only tells zip from tar; for a tar, libarchive finds out from the content whether
  // it is gzip or xz.
  return unpacker(archive, folder, caps, refusal).Run(file.ends_with(".zip"));
}

}  // namespace tulvo::runtime
