// tulvo-records: prints the records' schema as JSON, or with --ts the
// page's TypeScript types for them and the shell's origin.
#include <iostream>
#include <string_view>

#include "cmd/tulvo-records/wire.h"
#include "internal/jsonform/writer.h"

int main(int argc, char** argv) {
  using namespace tulvo;
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (argc > 2 || (!mode.empty() && mode != "--ts")) {
    std::cerr << "usage: tulvo-records [--ts]\n";
    return 2;
  }
  if (mode == "--ts")
    std::cout << wire::pageTypes();
  else
    std::cout << jsonform::layOut(jsonform::toJSON(wire::records())) << '\n';
  return 0;
}
