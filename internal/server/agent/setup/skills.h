// The skills an agent may consult: the built-in agent's own and those the
// plug-ins of kind "skill" add.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "internal/errs/error.h"
#include "internal/server/host/host.h"
#include "internal/server/host/opcall.h"

namespace tulvo::setup {

// plugin/skills beside the built-in agent script; empty without one.
std::string skillsDir(const server::Server& s);

// What inspect what=skills answers for q: the skill named exactly q with
// its SKILL.md, else the skills whose name and about line hold q (all for
// an empty q). plugins are the folders of the skill plug-ins loaded without
// an error, loaded again by the caller just before; a plug-in replaces a
// built-in skill of its folder's name.
errs::Result<server::OpOut> InspectSkills(const server::Server& s, std::string_view q,
                                          const std::vector<std::string>& plugins);

}  // namespace tulvo::setup
