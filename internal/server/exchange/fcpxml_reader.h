// The FCPXML reader the import uses.
#pragma once

#include <string_view>

#include "internal/errs/error.h"
#include "internal/interchange/xtimeline.h"

namespace tulvo::exchange {

errs::Result<interchange::Xtimeline> ReadFCPXML(std::string_view bytes);

}  // namespace tulvo::exchange
