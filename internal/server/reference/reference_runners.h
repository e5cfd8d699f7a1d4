// The op that reads a reference film's structure, for the op runner's table.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "internal/errs/error.h"
#include "internal/server/host/opcall.h"

namespace tulvo::server_reference {

// analyse.reference: the structure of the source, saved as structure.json
// with a contact sheet a shot in the project's Structures folder.
errs::Result<server::OpOut> runAnalyseReference(server::OpCall& c);

std::map<std::string, server::OpRunner, std::less<>> ReferenceRunners();

}  // namespace tulvo::server_reference
