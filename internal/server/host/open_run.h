// One running agent turn as the activity summary lists it: the project
// services report it, the host adds the timeline's name.
#pragma once

#include <string>
#include <tuple>

#include "internal/jsonform/record.h"

namespace tulvo::server {

// One running agent turn, the latest of its thread.
struct OpenRun {
  std::string id;
  std::string thread;
  std::string title;
  std::string status;
  bool waiting = false;
  std::string timeline;
  std::string timeline_name;
  static constexpr auto fields() {
    using namespace jsonform;
    using R = OpenRun;
    return std::tuple{field("id", &R::id),
                      field("thread", &R::thread),
                      field("title", &R::title),
                      field("status", &R::status),
                      omitEmpty("waiting", &R::waiting),
                      omitEmpty("timeline", &R::timeline),
                      omitEmpty("timeline_name", &R::timeline_name)};
  }
};

}  // namespace tulvo::server
