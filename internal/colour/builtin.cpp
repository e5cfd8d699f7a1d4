/*
 * Offers the built-in colour transforms as free functions over one shared Library. The first call
 * to one of them parses the embedded program data, and later calls reuse the result. A failed
 * lookup comes back as an error in the Result, whereas embedded data that does not parse ends the
 * process.
 */
#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>

#include "internal/colour/library.h"
#include "internal/colour/programs_data.h"

namespace tulvo::colour {
namespace {

Library& builtin() {
  // A function-local static: concurrent first callers wait for the one parse.
  static Library lib = [] {
    auto p = ProgramsOf(embeddedPrograms().front().bytes);
    if (!p) {
      // stderr is unbuffered by default, so the message is out before abort(), which need not
      // flush streams.
      std::fputs(fmt::format("colour: programs.json: {}\n", p.error().message()).c_str(), stderr);
      std::abort();
    }
    return Library(std::move(*p));
  }();
  return lib;
}

}  // namespace

errs::Result<TransformPtr> ToWorking(const std::string& id) { return builtin().ToWorking(id); }
errs::Result<TransformPtr> ToView(const std::string& name) { return builtin().ToView(name); }
errs::Result<TransformPtr> FromView(const std::string& name) { return builtin().FromView(name); }
errs::Result<TransformPtr> ToScene(const std::string& name) { return builtin().ToScene(name); }
const std::string& Config() { return builtin().Config(); }

}  // namespace tulvo::colour
