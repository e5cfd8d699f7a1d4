// tulvo-vst: runs VST3 plug-ins for the backend outside its process. Without
// arguments it serves request lines on standard input; with `list` and
// folders it prints the plug-in list once.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/helperside/helperside.h"
#include "vst/src/main/request_loop.h"
#include "vst/src/main/scan_plugins.h"

int main(int argc, char** argv) {
  using namespace tulvo::vst;
  // What a plug-in prints goes to the log, not into the answers.
  const tulvo::helperside::Protocol own = tulvo::helperside::TakeProtocol();
  if (!own.in || !own.out) {
    std::perror("tulvo-vst: the protocol can't be kept apart");
    return 1;
  }
  if (argc > 1 && std::strcmp(argv[1], "list") == 0) {
    std::vector<std::string> dirs(argv + 2, argv + argc);
    std::string out =
        scan_plugins(dirs).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    std::fwrite(out.data(), 1, out.size(), own.out);
    std::fflush(own.out);
    return 0;
  }
  std::signal(SIGPIPE, SIG_IGN);
  return serve(own.in, own.out);
}
