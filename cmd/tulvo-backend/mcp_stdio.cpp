#include "cmd/tulvo-backend/mcp_stdio.h"

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <type_traits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "internal/errs/error.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::backend {

namespace {

using nlohmann::json;

// A line's buffer starts here and grows to the most a message may be.
constexpr std::size_t kFirstLine = 1 << 20;
constexpr std::size_t kMaxLine = 64 << 20;

// Longer than a tool call may rightly take: a script runs for at most half
// an hour, after the artist had ten minutes to allow it.
constexpr long kDefaultWaitSeconds = 3600;
constexpr long kLongestWaitSeconds = long{1} << 30;

constexpr int kInvalidRequest = -32600;
constexpr int kInternalError = -32603;

// Code points of the endpoint's own text that an error message keeps.
constexpr std::size_t kShownText = 200;

// TULVO_MCP_TIMEOUT: whole seconds; anything else is the default.
long waitSeconds() {
  const char* v = std::getenv("TULVO_MCP_TIMEOUT");
  std::optional<int64_t> n = v ? textfmt::WholeOf(v) : std::nullopt;
  if (!n || *n <= 0) return kDefaultWaitSeconds;
  return long(std::min<int64_t>(*n, kLongestWaitSeconds));
}

size_t keep(char* data, size_t size, size_t n, void* to) {
  static_cast<std::string*>(to)->append(data, size * n);
  return size * n;
}

struct Answer {
  long status = 0;
  std::string body, contentType;
  bool timedOut = false;
};

// One connection to the endpoint, kept between messages.
class Poster {
 public:
  Poster(const std::string& url, const std::string& token, long waitFor)
      : url_(url), curl_(curl_easy_init()) {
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
    curl_easy_setopt(curl_, CURLOPT_TIMEOUT_MS, waitFor * 1000L);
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
    if (char* type = nullptr;
        curl_easy_getinfo(curl_, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
      out.contentType = type;
    out.timedOut = got == CURLE_OPERATION_TIMEDOUT;
    // An answer whose body broke off is what arrived of it.
    if (got != CURLE_OK && !out.timedOut && out.status == 0)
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

// What a message's outermost object holds, read without building it; with
// stopAtId the reading ends at the id, so a message cut short still gives
// its id when the id comes first.
struct TopKeys : json::json_sax_t {
  bool stopAtId = false;
  bool object = false;
  std::optional<json> id;
  std::string jsonrpc;
  bool answer = false;  // a result or an error

  // Only the outer object's id and jsonrpc are kept: the rest, a tool's
  // long answer too, is read past without a copy.
  template <class V>
  bool value(const V& v) {
    if (depth_ == 0) return false;  // a message is an object
    if (depth_ != 1) return true;
    if (key_ == "id" && !id && !std::is_same_v<V, bool>) {
      id = json(v);
      if (stopAtId) return false;
    }
    if constexpr (std::is_same_v<V, string_t>)
      if (key_ == "jsonrpc") jsonrpc = v;
    return true;
  }
  bool null() override { return value(nullptr); }
  bool boolean(bool v) override { return value(v); }
  bool number_integer(number_integer_t v) override { return value(v); }
  bool number_unsigned(number_unsigned_t v) override { return value(v); }
  bool number_float(number_float_t v, const string_t&) override { return value(v); }
  bool string(string_t& v) override { return value(v); }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override {
    if (depth_ == 0) object = true;
    return open();
  }
  bool key(string_t& k) override {
    if (depth_ == 1) {
      key_ = k;
      answer = answer || k == "result" || k == "error";
    }
    return true;
  }
  bool end_object() override {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override { return depth_ > 0 && open(); }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  bool open() {
    ++depth_;
    return true;
  }
  int depth_ = 0;
  std::string key_;
};

// The id a request line asks to be answered under; none for a
// notification or a line that gives no id before it stops making sense.
std::optional<json> idOf(std::string_view line) {
  TopKeys keys;
  keys.stopAtId = true;
  json::sax_parse(line.begin(), line.end(), &keys);
  return keys.id;
}

bool rpcAnswer(std::string_view body) {
  TopKeys keys;
  return json::sax_parse(body.begin(), body.end(), &keys) && keys.object && keys.jsonrpc == "2.0" &&
         keys.answer;
}

// The endpoint's answer as a few words for an error message: tags of a page
// left out, white space run together, the token nowhere, clipped.
std::string shown(const Answer& a, const std::string& token) {
  std::string text = a.body;
  if (a.contentType.starts_with("text/html")) {
    std::string words;
    bool inTag = false;
    for (char c : text) {
      if (c == '<') inTag = true;
      if (!inTag) words += c;
      if (c == '>') inTag = false;
      if (c == '>' || c == '<') words += ' ';
    }
    text = std::move(words);
  }
  std::string joined;
  for (const std::string& w : textfmt::SplitWords(text)) {
    if (!joined.empty()) joined += ' ';
    joined += w;
  }
  if (!token.empty())
    for (std::size_t at = 0; (at = joined.find(token, at)) != std::string::npos;
         at += std::string_view("…").size())
      joined.replace(at, token.size(), "…");
  std::size_t end = 0;
  for (std::size_t points = 0; end < joined.size() && points < kShownText; ++points)
    end += textfmt::decode(joined, end).len;
  if (end < joined.size()) joined = joined.substr(0, end) + "…";
  return joined;
}

void writeLine(std::string_view body) {
  std::fwrite(body.data(), 1, body.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// A failure the agent hears of as an error under its request's id; one with
// no id to answer is a line on standard error.
void failed(std::string_view line, int code, const std::string& message) {
  std::optional<json> id = idOf(line);
  if (!id) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return;
  }
  nlohmann::ordered_json err{{"jsonrpc", "2.0"},
                             {"id", std::move(*id)},
                             {"error", {{"code", code}, {"message", message}}}};
  writeLine(err.dump(-1, ' ', false, json::error_handler_t::replace));
}

struct Bridge {
  Poster poster;
  std::string token;
  long waitFor;

  void handle(std::string_view line) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    auto answer = poster.Post(line);
    if (!answer) {
      std::fprintf(stderr, "%s\n", answer.error().message().c_str());
      return;
    }
    if (answer->timedOut)
      return failed(line, kInternalError,
                    fmt::format("the endpoint gave no answer within {} s", waitFor));
    if (answer->status == 202) return;  // a notification's
    const std::string body = textfmt::TrimSpace(answer->body);
    if (rpcAnswer(body)) return writeLine(body);
    // A notification has no answer to wait for, so a taken one is let be.
    const bool ok = answer->status >= 200 && answer->status < 300;
    if (ok && !idOf(line)) return;
    const std::string text = shown(*answer, token);
    failed(line, kInternalError,
           text.empty() ? fmt::format("the endpoint answered {} with no JSON-RPC message and "
                                      "no body",
                                      answer->status)
                        : fmt::format("the endpoint answered {} with no JSON-RPC message: {}",
                                      answer->status, text));
  }

  // A line too long to post: answered when its start gives an id, else the
  // agent would wait for it forever, so the bridge ends. Only the limit's
  // worth is read, however much of the line came in the same read.
  bool overLong(std::string_view line) {
    const std::string_view start = line.substr(0, kMaxLine);
    const std::string why =
        fmt::format("a message over {} MiB, the most the bridge takes", kMaxLine >> 20);
    if (idOf(start)) {
      failed(start, kInvalidRequest, why);
      return true;
    }
    std::fprintf(stderr, "%s, gives no id to answer: the bridge ends\n", why.c_str());
    return false;
  }
};

}  // namespace

int MCPStdio(const std::string& url) {
  static char outBuf[4096];
  std::setvbuf(stdout, outBuf, _IOFBF, sizeof outBuf);
  const char* token = std::getenv("TULVO_TOKEN");
  const long waitFor = waitSeconds();
  curl_global_init(CURL_GLOBAL_DEFAULT);
  int status = 0;
  {
    Bridge bridge{.poster = Poster(url, token ? token : "", waitFor),
                  .token = token ? token : "",
                  .waitFor = waitFor};
    std::string pending;
    pending.reserve(kFirstLine);
    // The rest of a line over the limit, answered already, is passed over.
    bool skipping = false;
    char chunk[65536];
    for (;;) {
      ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (!pending.empty()) bridge.handle(pending);
        break;
      }
      std::string_view got(chunk, std::size_t(n));
      if (skipping) {
        std::size_t lf = got.find('\n');
        if (lf == std::string_view::npos) continue;
        got.remove_prefix(lf + 1);
        skipping = false;
      }
      std::size_t from = pending.size();
      pending.append(got);
      std::size_t start = 0;
      bool ends = false;
      for (std::size_t lf; !ends && (lf = pending.find('\n', from)) != std::string::npos;
           from = start = lf + 1) {
        std::string_view line = std::string_view(pending).substr(start, lf - start);
        if (line.size() <= kMaxLine)
          bridge.handle(line);
        else
          ends = !bridge.overLong(line);
      }
      pending.erase(0, start);
      if (!ends && pending.size() > kMaxLine) {
        ends = !bridge.overLong(pending);
        pending.clear();
        skipping = true;
      }
      if (ends) {
        status = 1;
        break;
      }
    }
  }
  curl_global_cleanup();
  return status;
}

}  // namespace tulvo::backend
