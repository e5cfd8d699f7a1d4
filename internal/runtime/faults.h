// Why a fetch ended, and the one sentence the user reads about it; the free
// space of the runtime folder's disk and the proxy of each download.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "internal/errs/error.h"

namespace tulvo::runtime {

inline constexpr const char* kDamaged = "The download was damaged. Try again.";

// The error that ends one attempt at fetching a part.
struct Failure {
  enum class Kind {
    space,    // too little free space before the download
    network,  // no answer, a broken or stalled body
    status,   // an answer whose status is not wanted
    folder,   // the runtime folder could not be written
    damaged,  // too many bytes, a digest that differs, an archive that does not read
    unsafe,   // an archive entry that would land or link outside its folder, or a special file
    tooBig,   // an archive that unpacks past its caps
    other,    // nothing of the above (no address to fetch from)
  };
  Kind kind = Kind::other;
  std::string text;                    // the error's own text
  int status = 0;                      // for status
  int err = 0;                         // the system error behind a folder or network failure
  bool tls = false;                    // a network failure in the TLS handshake or certificate
  int64_t need = 0;                    // for space
  std::chrono::seconds retryAfter{0};  // the server's Retry-After, for status
  std::string entry;                   // the entry refused, for unsafe

  static Failure Space(int64_t need);
  static Failure Network(std::string text, bool tls = false);
  // text: "file: 404 Not Found".
  static Failure Status(const std::string& file, int status);
  // text: "folder: what failed".
  static Failure Folder(const std::string& folder, const std::string& what, int err);
  static Failure Damaged(std::string text = kDamaged);
  // text: the unpacking's error.
  static Failure Unsafe(std::string text, std::string entry);
  static Failure TooBig(std::string text);
};

// Where the "refused" sentence sends people for a newer app.
inline constexpr const char* kMakerSite = "https://tulvolabs.com";

struct Fault {
  // disk, damaged, unsafe, toobig, blocked, refused, server, offline, denied, other
  std::string cause;
  std::string words;
  int64_t need = 0;
  std::string where;
  std::string detail;
};

// The fault of an attempt's failure. host is the download's host, folder
// the runtime folder, shortBy the bytes lacking for a full disk.
Fault faultOf(const Failure& f, const std::string& host, const std::string& folder,
              const std::function<int64_t()>& shortBy);
// The cause's sentence, filled with the fault's need or where.
std::string words(const Fault& f);
// Whether an in-process retry may help, and whether the cause clears by itself.
bool waitingHelps(std::string_view cause);
bool comesBack(std::string_view cause);
// Bytes as whole MiB, a part of one counting as one.
int64_t megabytes(int64_t bytes);
// The host of an address without its port; the text itself when it has none.
std::string hostOf(const std::string& address);
// "404 Not Found".
std::string statusText(int status);

// The bytes free to this user on the folder's disk, when they can be learned.
std::optional<int64_t> freeSpace(const std::string& folder);
bool diskFull(int err);
bool readOnly(int err);

// The proxy of a download: the environment's (HTTP_PROXY, HTTPS_PROXY,
// NO_PROXY, also in lower case; never for loopback), else the system's, else
// "none". A malformed setting is an error.
using Getenv = std::function<std::string(const char*)>;
errs::Result<std::string> proxy(const std::string& target, const Getenv& env);
// The desktop's own proxy settings: whether one is on, the servers and the
// bypass list. This system keeps none apart from the environment.
struct SystemProxy {
  bool on = false;
  std::string servers, bypass;
};
SystemProxy systemProxy();
// The proxy the ";"-separated server and bypass lists give the target
// ("scheme=host:port" or "host:port"; "<local>", "*.suffix", a host); empty
// for direct.
std::string proxyFor(const std::string& target, const std::string& servers,
                     const std::string& bypass);

}  // namespace tulvo::runtime
