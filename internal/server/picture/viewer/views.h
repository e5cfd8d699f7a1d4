// The open native viewers of the backend, each the project's that opened
// it, in the host's slot.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "internal/server/host/host.h"
#include "internal/server/picture/viewer/native_view.h"

namespace tulvo::viewer {

struct Views {
  ~Views();

  // A viewer of the owner; none for an id it doesn't know or that another
  // project opened.
  std::shared_ptr<NativeView> get(const std::string& id, const std::string& owner);
  // The same, taken out of the registry.
  std::shared_ptr<NativeView> take(const std::string& id, const std::string& owner);

  std::mutex mu;  // guards m and n
  std::map<std::string, std::shared_ptr<NativeView>> m;
  int64_t n = 0;  // the last number given to an id

  // Serialises opens, so that each one's look at the free space sees the
  // files the others reserved.
  std::mutex opening;
  // Every frame file is reserved whole in memory-backed storage: an open
  // leaves this much of the folder free, and a backend holds so many.
  uint64_t Margin = uint64_t(256) << 20;
  int Most = 8;
};

Views& ViewsOf(server::Host& h);

}  // namespace tulvo::viewer
