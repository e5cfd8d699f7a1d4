// What pages see of each part: its place in the machine "part", its
// progress and the words of its last failure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "internal/jsonform/record.h"
#include "internal/lifecycle/machine.h"

namespace tulvo::runtime {

using PartState = std::string;

// The machine "part".
const lifecycle::Machine& PartLife();
// Whether the state is one of work under way (waiting, downloading, unpacking).
bool Going(std::string_view state);

struct State {
  std::string name;
  std::string kind;
  PartState state = "missing";
  std::string version;  // the installed one
  int64_t size = 0;
  int64_t done = 0;
  std::string path;  // the installed version folder
  std::string error;
  std::string cause;
  int64_t need = 0;
  std::string where;
  std::string detail;
  bool updating = false;
  bool retrying = false;
  std::vector<std::string> modes;

  void clearFault() {
    error.clear();
    cause.clear();
    need = 0;
    where.clear();
    detail.clear();
  }

  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("name", &State::name),         omitEmpty("kind", &State::kind),
                      field("state", &State::state),       omitEmpty("version", &State::version),
                      field("size", &State::size),         field("done", &State::done),
                      omitEmpty("path", &State::path),     omitEmpty("error", &State::error),
                      omitEmpty("cause", &State::cause),   omitEmpty("need", &State::need),
                      omitEmpty("where", &State::where),   omitEmpty("detail", &State::detail),
                      omitEmpty("updating", &State::updating),
                      omitEmpty("retrying", &State::retrying), field("modes", &State::modes)};
  }
};

}  // namespace tulvo::runtime
