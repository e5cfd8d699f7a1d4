// tulvo-ofx: hosts OpenFX image-effect plug-ins for the backend, serving its
// request lines on standard input, or with the argument `list` and paths
// prints the plug-ins found there.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "internal/helperside/helperside.h"
#include "ofx/src/main/request_loop.h"
#include "ofx/src/main/utf8.h"

int main(int argc, char** argv) {
  using namespace tulvo::ofx;
  for (int i = 0; i < argc; ++i)
    if (!validUtf8(argv[i])) {
      std::fprintf(stderr, "tulvo-ofx: an argument isn't valid UTF-8\n");
      return 2;
    }
  // What a plug-in prints goes to the log, not into the answers.
  const tulvo::helperside::Protocol own = tulvo::helperside::TakeProtocol();
  if (!own.in || !own.out) {
    std::fprintf(stderr, "tulvo-ofx: the protocol can't be kept apart: %s\n", std::strerror(errno));
    return 1;
  }
  if (argc >= 2 && std::strcmp(argv[1], "list") == 0) {
    std::string line =
        writeJson(listPlugins(std::vector<std::string>(argv + 2, argv + argc))) + "\n";
    if (std::fwrite(line.data(), 1, line.size(), own.out) != line.size() ||
        std::fflush(own.out) != 0) {
      std::fprintf(stderr, "tulvo-ofx: the list can't be written: %s\n", std::strerror(errno));
      return 1;
    }
    return 0;
  }
  // A closed pipe makes a failed write, which ends the loop, not a kill.
  std::signal(SIGPIPE, SIG_IGN);
  return serve(own.in, own.out);
}
