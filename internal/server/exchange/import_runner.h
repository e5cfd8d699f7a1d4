// The op runner of interchange.import.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "internal/server/host/opcall.h"

namespace tulvo::exchange {

std::map<std::string, server::OpRunner, std::less<>> importRunners();

}  // namespace tulvo::exchange
