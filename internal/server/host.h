// The shared records every handler reaches: the backend process (Host), one
// open project (Proj) and the pair handed to handlers (Server). Only the
// members the gate and the route adapters use so far.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tulvo::engine {
class Engine;
}

namespace tulvo::server {

// The runtime parts manager: downloads FFmpeg, Node and Python on demand.
class Manager {
 public:
  virtual ~Manager() = default;
  // Whether the component can be used now; a component the manager does
  // not manage is ready.
  virtual bool Ready(std::string_view component) = 0;
  // Forgets earlier failures of the components and starts getting those
  // not ready; returns at once.
  virtual void Get(const std::vector<std::string>& components) = 0;
};

struct Host {
  std::string Addr;   // the listen address, host:port
  std::string Token;  // the host token the app's requests carry
  std::string Key;    // the secret made at each start; derived tokens come from it
  std::shared_ptr<Manager> Rt;  // none without a runtime folder
};

struct Proj;

struct Server {
  Host* host = nullptr;
  Proj* proj = nullptr;
  // The project's engine; none on the project-less view and while the
  // project parks or closes.
  std::shared_ptr<engine::Engine> E() const;
};

struct Proj {
  std::string Id;  // empty for the project-less view
  std::atomic<std::shared_ptr<engine::Engine>> Eng;
};

// 32 random bytes from the system's secure source, as 64 lower-case hex
// digits.
std::string NewSecret();

}  // namespace tulvo::server
