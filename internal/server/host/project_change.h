// A change of the open project's settings, as PATCH /api/project and the
// project.set op make it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>

#include "internal/engine/model/records.h"
#include "internal/errs/error.h"
#include "internal/jsonform/record.h"
#include "internal/server/host/host.h"

namespace tulvo::server {

// Every field is optional: an empty text or a zero number leaves that
// setting as it is.
struct ProjectChange {
  std::string name;
  int64_t w = 0;
  int64_t h = 0;
  double fps = 0;
  int64_t proxy = 0;
  std::string agent_access;
  std::string autonomy;
  std::string ask_me;
  std::string colour_space;
  std::string working;
  std::string engine;

  static constexpr auto fields() {
    using namespace jsonform;
    using C = ProjectChange;
    return std::tuple{
        omitEmpty("name", &C::name),
        omitEmpty("w", &C::w),
        omitEmpty("h", &C::h),
        omitEmpty("fps", &C::fps),
        omitEmpty("proxy", &C::proxy),
        omitEmpty("agent_access", &C::agent_access),
        omitEmpty("autonomy", &C::autonomy),
        omitEmpty("ask_me", &C::ask_me),
        omitEmpty("colour_space", &C::colour_space),
        omitEmpty("working", &C::working),
        omitEmpty("engine", &C::engine),
    };
  }
};

// Checks the whole change, then applies it to the open project's engine one
// saved setting at a time; a refusal (status 400) applies nothing. The
// answer is the engine's record afterwards.
errs::Result<std::shared_ptr<const engine::Project>> ChangeProject(const Server& s,
                                                                   const ProjectChange& change);

}  // namespace tulvo::server
