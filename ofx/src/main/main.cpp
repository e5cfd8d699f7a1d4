// tulvo-ofx: hosts OpenFX image-effect plug-ins for the backend, serving its
// request lines on standard input, or with the argument `list` and paths
// prints the plug-ins found there.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ofx/src/main/request_loop.h"
#include "ofx/src/main/utf8.h"

int main(int argc, char** argv) {
  using namespace tulvo::ofx;
  for (int i = 0; i < argc; ++i)
    if (!validUtf8(argv[i])) {
      std::fprintf(stderr, "tulvo-ofx: an argument isn't valid UTF-8\n");
      return 2;
    }
  if (argc >= 2 && std::strcmp(argv[1], "list") == 0) {
    std::string line = writeJson(listPlugins(std::vector<std::string>(argv + 2, argv + argc))) + "\n";
    if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() || std::fflush(stdout) != 0) {
      std::fprintf(stderr, "tulvo-ofx: the list can't be written: %s\n", std::strerror(errno));
      return 1;
    }
    return 0;
  }
  // A closed pipe makes a failed write, which ends the loop, not a kill.
  std::signal(SIGPIPE, SIG_IGN);
  return serve(stdin, stdout);
}
