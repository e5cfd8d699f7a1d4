// The motion drawing as the compositor's port.
#pragma once

#include <memory>

#include "internal/server/picture/motion_pic.h"

namespace tulvo::motiondraw {

std::shared_ptr<const picture::Motions> Port();

}  // namespace tulvo::motiondraw
