// tulvo-records: prints the records' schema as JSON, or with --ts the
// page's TypeScript types for them.
#include <iostream>
#include <string_view>

#include "cmd/tulvo-records/typescript.h"
#include "cmd/tulvo-records/wire.h"
#include "internal/jsonform/writer.h"

int main(int argc, char** argv) {
  using namespace tulvo;
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (argc > 2 || (!mode.empty() && mode != "--ts")) {
    std::cerr << "usage: tulvo-records [--ts]\n";
    return 2;
  }
  const jsonform::Schema schema = wire::records();
  if (mode == "--ts")
    std::cout << wire::typescript(schema);
  else
    std::cout << jsonform::layOut(jsonform::toJSON(schema)) << '\n';
  return 0;
}
