// Laying a template down on a timeline with new material in its slots: its
// compositions brought into the project, its timing rescaled to the
// timeline's rate, and its clips landed as one paste.
#pragma once

#include <string>

#include "internal/engine/model/records.h"
#include "internal/errs/error.h"
#include "internal/server/host/host.h"
#include "internal/server/host/opcall.h"
#include "internal/server/oprun/templates.h"

namespace tulvo::oprun {

// template.apply.
errs::Result<server::OpOut> runTemplateApply(server::OpCall& c);

// The project's composition that the template's composition draws as:
// made from its starter (or the project's own while it is still the
// starter's page), the project's one of that name with the same content, or
// the template's copy brought in under a free name.
errs::Result<std::string> templateComposition(const server::Server& s, const MotionTemplate& t,
                                              const std::string& name);

// Rescales the clip's timing by k in place, each frame rounded.
void scaleClip(engine::Clip& c, double k);

}  // namespace tulvo::oprun
