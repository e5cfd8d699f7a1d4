/*
 * Computes a file's SHA-256 on a background thread that trails the writer. Grew and Hex move the
 * known size forward under mu_ and wake follow, which hashes up to that size, sleeps again, and
 * leaves its loop once it reaches the size Hex gave. The outcome, digest or error, lands in sum_,
 * where Hex waits for it.
 */
#include "internal/runtime/file_sum.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>
#include <vector>

#include <fmt/format.h>

namespace tulvo::runtime {

namespace {

constexpr size_t kReadBuffer = 256 << 10;

errs::Error readError(const std::string& path, int err) {
  return errs::Error::System("read", path, std::error_code(err, std::system_category()));
}

}  // namespace

FileSum::FileSum(std::string path, int64_t held)
    : path_(std::move(path)), written_(held), reader_([this](std::stop_token stop) { follow(stop); }) {}

void FileSum::Grew(int64_t n) {
  {
    std::lock_guard lock(mu_);
    if (n <= written_) return;
    written_ = n;
  }
  grew_.notify_one();
}

errs::Result<std::string> FileSum::Hex(int64_t n) {
  std::unique_lock lock(mu_);
  written_ = std::max(written_, n);
  last_ = n;
  grew_.notify_one();
  grew_.wait(lock, [&] { return sum_.has_value(); });
  return *sum_;
}

void FileSum::follow(std::stop_token stop) {
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> sum(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_DigestInit_ex(sum.get(), EVP_sha256(), nullptr);
  const int f = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  // Takes mu_ itself, so follow must have let go of the lock first; that is why the stop branch
  // unlocks before calling it.
  const auto done = [&](errs::Result<std::string> r) {
    if (f >= 0) ::close(f);
    std::lock_guard lock(mu_);
    sum_ = std::move(r);
    grew_.notify_all();
  };
  if (f < 0) return done(readError(path_, errno));
  std::vector<char> buf(kReadBuffer);
  int64_t at = 0;
  for (;;) {
    int64_t upTo = 0;
    {
      std::unique_lock lock(mu_);
      if (!grew_.wait(lock, stop, [&] { return written_ > at || last_ >= 0; })) {
        lock.unlock();
        return done(readError(path_, ECANCELED));  // no one waits for it
      }
      // Tested before reading, so a final size of 0 goes straight to the digest of no bytes.
      if (last_ >= 0 && at >= last_) break;
      upTo = last_ >= 0 ? std::min(written_, last_) : written_;
    }
    while (at < upTo) {
      const ssize_t n = ::pread(f, buf.data(), size_t(std::min<int64_t>(upTo - at, int64_t(buf.size()))), at);
      if (n < 0 && errno == EINTR) continue;
      // A read of 0 means the file ends early: told 5 bytes with 3 there, the read at offset 3
      // gives 0 and reports ENODATA.
      if (n <= 0) return done(readError(path_, n < 0 ? errno : ENODATA));
      EVP_DigestUpdate(sum.get(), buf.data(), size_t(n));
      at += n;
    }
  }
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  EVP_DigestFinal_ex(sum.get(), md, &len);
  std::string hex;
  for (unsigned i = 0; i < len; ++i) hex += fmt::format("{:02x}", md[i]);
  done(std::move(hex));
}

}  // namespace tulvo::runtime
