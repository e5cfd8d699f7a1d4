/*
 * Downloads the browser's archive, checks it and puts it in place so that a folder with an ok file
 * is a finished one. curl hands each header line to onHeader and each piece of the body to onBody,
 * which share one Transfer: the first keeps the status line, the second writes, digests and counts
 * the bytes only when that line says 200. fetch then sorts out the errors, compares the digest,
 * unpacks beside the target and renames. It must be called without the browser state's lock, since
 * addDone takes it.
 */
#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "internal/motion/render/browser.h"
#include "internal/osproc/fd.h"
#include "internal/runtime/unpack.h"

namespace tulvo::motionrender {

namespace fs = std::filesystem;

namespace {

// A transfer that sends nothing for this long is given up: the body has no
// other limit, and a stalled one would hold every caller.
constexpr long kStalledSeconds = 60;

// Lives on fetch's stack for one transfer. fd and sum are borrowed; fetch's own handles close and
// free them.
struct Transfer {
  int fd = -1;
  EVP_MD_CTX* sum = nullptr;
  std::string statusLine;  // the last response's, without its line end
  long status = 0;
  errs::Status wrote;  // a failed write of the archive
};

size_t onHeader(char* data, size_t size, size_t n, void* to) {
  auto& t = *static_cast<Transfer*>(to);
  std::string_view line(data, size * n);
  // After a redirect several responses arrive, and each status line replaces the one before.
  if (line.starts_with("HTTP/")) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    t.statusLine = std::string(line);
  }
  return size * n;
}

size_t onBody(char* data, size_t size, size_t n, void* to) {
  auto& t = *static_cast<Transfer*>(to);
  const size_t len = size * n;
  // Read once, at the first piece of the body: in "HTTP/1.1 200 OK" the number starts after the
  // first space and strtol stops at the next.
  if (t.status == 0) {
    size_t sp = t.statusLine.find(' ');
    if (sp != std::string::npos) t.status = std::strtol(t.statusLine.c_str() + sp + 1, nullptr, 10);
  }
  if (t.status != 200) return len;  // an error page: read and dropped
  // write may take fewer bytes than asked, so it goes on from off until the piece is all written.
  for (size_t off = 0; off < len;) {
    ssize_t put = ::write(t.fd, data + off, len - off);
    if (put < 0) {
      if (errno == EINTR) continue;
      t.wrote = errs::Error::System("write", "the browser's archive",
                                    std::error_code(errno, std::generic_category()));
      // Any count other than len makes curl end the transfer; fetch reports the reason kept in
      // wrote.
      return 0;
    }
    off += size_t(put);
  }
  EVP_DigestUpdate(t.sum, data, len);
  addDone(int64_t(len));
  return len;
}

// "404 Not Found" from "HTTP/1.1 404 Not Found".
std::string statusText(const std::string& line) {
  size_t sp = line.find(' ');
  return sp == std::string::npos ? line : line.substr(sp + 1);
}

std::string hex(const unsigned char* md, unsigned n) {
  std::string out;
  // Two digits a byte, so 10 becomes "0a". The result is compared as text, so the pinned digest
  // must be in lower case as well.
  for (unsigned i = 0; i < n; ++i) out += fmt::format("{:02x}", md[i]);
  return out;
}

}  // namespace

errs::Status fetch(const Build& build, const std::string& versionDir) {
  const Store st = CurrentStore();
  // Nothing downloaded runs unchecked.
  if (build.sha256.empty())
    return errs::Error("no checksum is pinned for the browser of this platform");
  std::string base = st.address;
  while (base.ends_with('/')) base.pop_back();
  const std::string url =
      fmt::format("{}/chrome-for-testing-public/{}/{}/chrome-headless-shell-{}.zip", base,
                  kBrowserVersion, build.platform, build.platform);

  const fs::path parent = fs::path(versionDir).parent_path();
  std::error_code ec;
  fs::create_directories(parent, ec);
  if (ec) return errs::Error::System("mkdir", parent.string(), ec);
  std::string tmp = (parent / "download-XXXXXX.zip").string();
  // The 4 is the length of ".zip", which follows the X's. The call writes the chosen name into
  // tmp, and the later steps use that name.
  osproc::Fd file(::mkostemps(tmp.data(), 4, O_CLOEXEC));
  if (!file)
    return errs::Error::System("create", tmp, std::error_code(errno, std::generic_category()));
  // Deletes the archive on every return from here on, success included, once it has been unpacked.
  struct Removed {
    std::string path;
    ~Removed() { ::unlink(path.c_str()); }
  } removed{tmp};

  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, void (*)(CURL*)> c(curl_easy_init(), curl_easy_cleanup);
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> sum(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!c || !sum) return errs::Error("could not start the browser's download");
  EVP_DigestInit_ex(sum.get(), EVP_sha256(), nullptr);
  Transfer t{.fd = file.get(), .sum = sum.get()};
  curl_easy_setopt(c.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(c.get(), CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c.get(), CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c.get(), CURLOPT_FOLLOWLOCATION, 1L);
  // Keeps curl from using signals for its timeouts, which is unfit for a process with several
  // threads.
  curl_easy_setopt(c.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c.get(), CURLOPT_CONNECTTIMEOUT, 30L);
  // Less than 1 byte a second for kStalledSeconds ends the transfer with CURLE_OPERATION_TIMEDOUT.
  curl_easy_setopt(c.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c.get(), CURLOPT_LOW_SPEED_TIME, kStalledSeconds);
  if (!st.caFile.empty()) curl_easy_setopt(c.get(), CURLOPT_CAINFO, st.caFile.c_str());
  curl_easy_setopt(c.get(), CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(c.get(), CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c.get(), CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(c.get(), CURLOPT_WRITEDATA, &t);
  const CURLcode got = curl_easy_perform(c.get());
  long code = 0;
  curl_easy_getinfo(c.get(), CURLINFO_RESPONSE_CODE, &code);
  // The order matters: a failed write also shows up as a curl error with status 200, so its own
  // reason goes first. A code of 0 means no response came at all, and the status outranks curl's
  // result because an error page can arrive without any fault.
  if (!t.wrote) return t.wrote;
  if (code == 0) return errs::Error("Needs the internet once to draw motion clips");
  if (code != 200)
    return errs::Error("the download answered " +
                       (t.statusLine.empty() ? std::to_string(code) : statusText(t.statusLine)));
  if (got == CURLE_OPERATION_TIMEDOUT)
    return errs::Error(fmt::format("the download stopped sending for {}s", kStalledSeconds));
  if (got != CURLE_OK)
    return errs::Error(fmt::format("the download broke off: {}", curl_easy_strerror(got)));
  file.reset();

  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  EVP_DigestFinal_ex(sum.get(), md, &n);
  // Compared before anything is unpacked. The digest was built up from the pieces as they were
  // written, so the file is not read again.
  if (hex(md, n) != build.sha256) return errs::Error("The download was damaged. Try again.");

  // A sibling of the version folder, so the rename below stays within one directory.
  const std::string part = versionDir + ".part";
  fs::remove_all(part, ec);
  if (ec) return errs::Error::System("remove", part, ec);
  if (auto unpacked = runtime::Unzip(tmp, part); !unpacked) return unpacked;
  // The rename can't replace a folder that has files in it, so an old one without its marker goes
  // first.
  fs::remove_all(versionDir, ec);
  if (ec) return errs::Error::System("remove", versionDir, ec);
  fs::rename(part, versionDir, ec);
  if (ec) return errs::Error::System("rename", part, ec);
  // Made only after the rename: if the process ends before this, the folder has no ok and Browser
  // fetches again.
  const std::string ok = versionDir + "/ok";
  osproc::Fd marker(::open(ok.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  const std::string_view version = kBrowserVersion;
  if (!marker || ::write(marker.get(), version.data(), version.size()) != ssize_t(version.size()))
    return errs::Error::System("write", ok, std::error_code(errno, std::generic_category()));
  return {};
}

}  // namespace tulvo::motionrender
