// The status machines of the records the core package owns: render jobs,
// imports, background scripts and the app update.
#pragma once

#include <string>

#include "internal/lifecycle/machine.h"

namespace tulvo::core {

using JobStatus = std::string;     // a render job's status
using ImportStatus = std::string;  // an import's status
using ScriptStatus = std::string;  // a background script's status
using UpdateState = std::string;   // the app update's state

const lifecycle::Machine& RenderLife();
const lifecycle::Machine& ImportLife();
const lifecycle::Machine& ScriptLife();
const lifecycle::Machine& UpdateLife();

// Declares the core machines, so describe lists them before any record has
// used one. Start-up calls it before serving requests.
void DeclareLifecycles();

// Work is under way: queued, running or checking.
bool JobActive(const JobStatus& s);
// The job is drawing or measuring its file: exactly running or checking.
bool Rendering(const JobStatus& s);
// Queued or working.
bool ImportActive(const ImportStatus& s);
// Done, failed or skipped.
bool ImportFinal(const ImportStatus& s);
// Still running.
bool ScriptActive(const ScriptStatus& s);

}  // namespace tulvo::core
