// Process handles. The C library's header of this version declares them
// without C linkage, so it is included as C here.
#pragma once

#include <signal.h>

extern "C" {
#include <sys/pidfd.h>
}
