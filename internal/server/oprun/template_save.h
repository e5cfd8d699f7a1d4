// Saving a section of a timeline as a template of the project: its clips
// moved to start at 0 with their tracks and ids renumbered, the
// compositions their motion clips draw copied beside them, and its slots.
#pragma once

#include <string>
#include <vector>

#include "internal/engine/model/records.h"
#include "internal/errs/error.h"
#include "internal/server/host/opcall.h"
#include "internal/server/oprun/templates.h"

namespace tulvo::oprun {

// template.save.
errs::Result<server::OpOut> runTemplateSave(server::OpCall& c);

// The slots found in saved items: every title's words, every motion clip's
// text params and media inputs, and every other clip's source. The
// compositions are read from the project folder.
std::vector<Slot> foundSlots(const std::string& project, const std::vector<engine::Clip>& items);

}  // namespace tulvo::oprun
