// The status machines of agent runs: a run, where a running turn is inside
// the service, a tool call, a card that waits on the artist, and a pause.
#pragma once

#include "internal/lifecycle/machine.h"

namespace tulvo::runs {

const lifecycle::Machine& RunLife();
const lifecycle::Machine& PhaseLife();
const lifecycle::Machine& StepLife();
const lifecycle::Machine& CardLife();
const lifecycle::Machine& PauseLife();

// Declares the five machines, so describe lists them before any run has
// used one. Start-up calls it before serving requests.
void DeclareLifecycles();

}  // namespace tulvo::runs
