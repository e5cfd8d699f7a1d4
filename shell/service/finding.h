// Finding the backend host.json names, adopting it, asking a backend to
// stop, waiting for its port to close and killing what does not stop.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/service/service.h"

namespace tulvo::shell {

struct FoundBackend {
  std::string version, dist;
  uint16_t port = 0;
};

// The port at the end of host.json's url: the text after its last ":",
// "/" removed from its end.
std::optional<uint16_t> port_of_url(std::string_view url);

// Whether pid is a live tulvo-backend of this user that listens on the
// port, so that the token goes to the backend it names and no other.
bool is_own_backend(pid_t pid, uint16_t port);

// The backend host.json in the folder names, with its answer to GET
// /api/host; fixes host_folder the first time.
std::optional<FoundBackend> existing_backend(const std::string& folder);

void adopt_backend(Service& service, uint16_t port);

// POST /api/host/stop {"when":"now","work":<work>}; the answer is dropped.
void stop_backend(uint16_t port, std::string_view work);
std::string stop_body(std::string_view work);

bool wait_port_closed(uint16_t port, std::chrono::milliseconds within);

// Kills the stored child's process group, or else the backend host.json
// names when it passes is_own_backend; never pid 1 or less, this process or
// its group.
void kill_tree(Service& service);

}  // namespace tulvo::shell
