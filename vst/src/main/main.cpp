// tulvo-vst: runs VST3 plug-ins for the backend outside its process. Without
// arguments it serves request lines on standard input; with `list` and
// folders it prints the plug-in list once.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "vst/src/main/request_loop.h"
#include "vst/src/main/scan_plugins.h"

int main(int argc, char** argv) {
  using namespace tulvo::vst;
  if (argc > 1 && std::strcmp(argv[1], "list") == 0) {
    std::vector<std::string> dirs(argv + 2, argv + argc);
    std::string out =
        scan_plugins(dirs).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
  }
  std::signal(SIGPIPE, SIG_IGN);
  return serve(stdin, stdout);
}
