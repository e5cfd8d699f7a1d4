// A helper's list of plug-ins, asked with "scan" once per host process (or
// again when told) and kept under a lock of its own, always taken inside the
// helper's exchange and never held while the host is asked.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>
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
    {
      std::lock_guard lock(mu_);
      if (!rescan && scanned_.contains(conn.Gen)) return found_;
    }
    nlohmann::json answer;
    if (errs::Status asked = conn.Ask({{"op", "scan"}}, answer); !asked) return asked.error();
    Reply reply;
    if (errs::Status read = jsonform::fromValue(answer, reply); !read) return read.error();
    if (!reply.ok) return errs::Error(reply.error);
    const auto listed = answer.find("plugins");
    std::string text = listed == answer.end() ? "" : listed->dump();
    std::lock_guard lock(mu_);
    // A list other than the one kept (a plug-in installed or taken away
    // since) is the list now: the processes that gave the old one are
    // asked again.
    if (text != foundText_) scanned_.clear();
    found_ = std::move(reply.plugins);
    foundText_ = std::move(text);
    scanned_.insert(conn.Gen);
    // The oldest generations are the ones most likely gone.
    while (scanned_.size() > 16) scanned_.erase(scanned_.begin());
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
  std::string foundText_;  // found_ as the host wrote it
  // The host processes (by generation) that listed found_.
  std::set<int64_t> scanned_;
};

}  // namespace tulvo::plughost
