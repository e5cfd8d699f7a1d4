#include "cmd/tulvo-backend/mcp_stdio.h"

#include <curl/curl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <fmt/format.h>

#include "internal/errs/error.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::backend {

namespace {

// A line's buffer starts here and grows to the most a message may be.
constexpr std::size_t kFirstLine = 1 << 20;
constexpr std::size_t kMaxLine = 64 << 20;

size_t keep(char* data, size_t size, size_t n, void* to) {
  static_cast<std::string*>(to)->append(data, size * n);
  return size * n;
}

struct Answer {
  long status = 0;
  std::string body;
};

// One connection to the endpoint, kept between messages.
class Poster {
 public:
  Poster(const std::string& url, const std::string& token) : url_(url), curl_(curl_easy_init()) {
    headers_ = curl_slist_append(headers_, "Content-Type: application/json");
    // Without Accept the endpoint answers plain JSON, never an event stream.
    headers_ = curl_slist_append(headers_, "Accept:");
    headers_ = curl_slist_append(headers_, "Expect:");
    if (!token.empty())
      headers_ = curl_slist_append(headers_, ("Authorization: Bearer " + token).c_str());
    if (!curl_) return;
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl_, CURLOPT_POST, 1L);
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, error_);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, keep);
  }
  ~Poster() {
    curl_slist_free_all(headers_);
    if (curl_) curl_easy_cleanup(curl_);
  }
  Poster(const Poster&) = delete;
  Poster& operator=(const Poster&) = delete;

  errs::Result<Answer> Post(std::string_view body) {
    if (!curl_) return errs::Error("curl: could not start a transfer");
    Answer out;
    error_[0] = '\0';
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &out.body);
    CURLcode got = curl_easy_perform(curl_);
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &out.status);
    // An answer whose body broke off is what arrived of it.
    if (got != CURLE_OK && out.status == 0)
      return errs::Error(
          fmt::format("post {}: {}", url_, error_[0] ? error_ : curl_easy_strerror(got)));
    return out;
  }

 private:
  std::string url_;
  CURL* curl_;
  curl_slist* headers_ = nullptr;
  char error_[CURL_ERROR_SIZE];
};

void handle(Poster& poster, std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  auto answer = poster.Post(line);
  if (!answer) {
    std::fprintf(stderr, "%s\n", answer.error().message().c_str());
    return;
  }
  if (answer->status == 202) return;  // a notification's
  const std::string body = textfmt::TrimSpace(answer->body);
  if (body.empty()) return;
  std::fwrite(body.data(), 1, body.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

int MCPStdio(const std::string& url) {
  static char outBuf[4096];
  std::setvbuf(stdout, outBuf, _IOFBF, sizeof outBuf);
  const char* token = std::getenv("TULVO_TOKEN");
  curl_global_init(CURL_GLOBAL_DEFAULT);
  {
    Poster poster(url, token ? token : "");
    std::string pending;
    pending.reserve(kFirstLine);
    char chunk[65536];
    for (;;) {
      ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (!pending.empty()) handle(poster, pending);
        break;
      }
      std::size_t from = pending.size();
      pending.append(chunk, std::size_t(n));
      std::size_t start = 0;
      for (std::size_t lf; (lf = pending.find('\n', from)) != std::string::npos;
           from = start = lf + 1)
        handle(poster, std::string_view(pending).substr(start, lf - start));
      pending.erase(0, start);
      if (pending.size() > kMaxLine) break;  // no message is that long
    }
  }
  curl_global_cleanup();
  return 0;
}

}  // namespace tulvo::backend
