/*
 * Hashes a folder by walking it, collecting a SHA-1 for each regular file, and hashing the sorted
 * "path sum" lines. A table shared by all calls keeps each file's last sum with its size and
 * modification time, so an unchanged file is not read again. A mutex guards the table for each
 * lookup and store. The key and frame names are computed from their arguments alone.
 */
#include "internal/motion/hash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "internal/jsonform/writer.h"
#include "internal/motion/walk.h"
#include "internal/textfmt/sha1.h"

namespace tulvo::motion {

namespace {

struct Stamp {
  int64_t size = 0;
  int64_t mod = 0;  // nanoseconds since 1970
  std::string sum;
};

std::mutex hmu;
std::map<std::string, Stamp>& hashes() {
  // Allocated and never freed, so the table outlives the destructors that run at exit.
  static auto* table = new std::map<std::string, Stamp>;
  return *table;
}

std::string hex(const unsigned char* digest, unsigned len) {
  std::string out;
  out.reserve(len * 2);
  for (unsigned i = 0; i < len; ++i) out += fmt::format("{:02x}", digest[i]);
  return out;
}

errs::Result<std::string> fileSha1(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return errs::Error::System("open", path, std::error_code(errno, std::generic_category()));
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_DigestInit_ex(ctx.get(), EVP_sha1(), nullptr);
  std::vector<char> buf(1 << 16);
  while (true) {
    ssize_t got = ::read(fd, buf.data(), buf.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // Taken before close, which may overwrite errno.
      auto ec = std::error_code(errno, std::generic_category());
      ::close(fd);
      return errs::Error::System("read", path, ec);
    }
    if (got == 0) break;
    EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<size_t>(got));
  }
  ::close(fd);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &len);
  return hex(digest, len);
}

}  // namespace

errs::Result<std::string> Hash(const std::string& dir) {
  std::vector<std::pair<std::string, std::string>> ents;  // relative path, sum
  auto walked = Walk(dir, false, [&](const WalkEntry& entry) -> Visit {
    // Skipping a folder leaves out all it holds, such as everything under .git.
    if (entry.name.starts_with(".")) return {.skip = true};
    // Folders and links add no line, so an empty folder does not change the hash.
    if (entry.kind != EntryKind::file) return {};
    struct stat st {};
    if (::lstat(entry.path.c_str(), &st) != 0)
      return {.status = errs::Error::System("stat", entry.path,
                                            std::error_code(errno, std::generic_category()))};
    int64_t mod = int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
    {
      std::lock_guard lock(hmu);
      auto it = hashes().find(entry.path);
      if (it != hashes().end() && it->second.size == st.st_size && it->second.mod == mod) {
        ents.emplace_back(entry.rel, it->second.sum);
        return {};
      }
    }
    // Read without the lock, so other callers need not wait for the file. The stamp was taken
    // before the read: if the file is written meanwhile, its newer time makes the next call digest
    // it again.
    auto sum = fileSha1(entry.path);
    if (!sum) return {.status = sum.error()};
    {
      std::lock_guard lock(hmu);
      hashes()[entry.path] = Stamp{st.st_size, mod, *sum};
    }
    ents.emplace_back(entry.rel, std::move(*sum));
    return {};
  });
  if (!walked) return walked.error();
  // The walk's order must not reach the hash.
  std::sort(ents.begin(), ents.end());
  std::string lines;
  for (const auto& [rel, sum] : ents) lines += rel + " " + sum + "\n";
  return textfmt::Sha1Hex(lines);
}

std::string Key(const nlohmann::json& values) {
  std::string text;
  jsonform::Writer(text).any(values);
  // The first 24 of 40 digits keep 96 bits of the sum.
  return textfmt::Sha1Hex(text).substr(0, 24);
}

std::string Frame(const std::string& dir, int64_t frame) {
  return dir + "/" + fmt::format("{:06d}.png", frame);
}

}  // namespace tulvo::motion
