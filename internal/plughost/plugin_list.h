// A helper's list of plug-ins, asked with "scan" once per host process (or
// again when told) and kept under a lock of its own, always taken inside the
// helper's exchange.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "internal/errs/error.h"
#include "internal/jsonform/record.h"
#include "internal/plughost/helper.h"

namespace tulvo::plughost {

template <typename Plugin>
class PluginList {
 public:
  // what names the host in the log line of a scan that found some.
  explicit PluginList(std::string what) : what_(std::move(what)) {}

  // Inside the helper's exchange: the list as the connection's process
  // gave it, asked for when that process hasn't yet or rescan is true.
  errs::Result<std::vector<Plugin>> Scan(Conn& conn, bool rescan) {
    std::lock_guard lock(mu_);
    if (scanned_ == conn.Gen && !rescan) return found_;
    nlohmann::json answer;
    if (errs::Status asked = conn.Ask({{"op", "scan"}}, answer); !asked) return asked.error();
    Reply reply;
    if (errs::Status read = jsonform::fromValue(answer, reply); !read) return read.error();
    if (!reply.ok) return errs::Error(reply.error);
    found_ = std::move(reply.plugins);
    scanned_ = conn.Gen;
    if (!found_.empty()) fmt::print(stderr, "{}: {} plug-ins found\n", what_, found_.size());
    return found_;
  }

  // The list through its own exchange with the host.
  errs::Result<std::vector<Plugin>> Of(Helper& host, bool rescan) {
    std::vector<Plugin> list;
    errs::Status done = host.Do([&](Conn& conn) -> errs::Status {
      auto got = Scan(conn, rescan);
      if (!got) return got.error();
      list = std::move(*got);
      return {};
    });
    if (!done) return done.error();
    return list;
  }

 private:
  struct Reply {
    bool ok = false;
    std::string error;
    std::vector<Plugin> plugins;
    static constexpr auto fields() {
      using namespace jsonform;
      return std::tuple{field("ok", &Reply::ok), field("error", &Reply::error),
                        field("plugins", &Reply::plugins)};
    }
  };

  const std::string what_;
  std::mutex mu_;
  std::vector<Plugin> found_;
  // The host generation that sent found_; no process has 0.
  int64_t scanned_ = 0;
};

}  // namespace tulvo::plughost
