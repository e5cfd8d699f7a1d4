// Where the process's dying words go besides standard error: a fatal
// signal, an uncaught exception or Fatal writes a first line naming the
// error and then the stack to the crash output, so the next start can tell.
#pragma once

#include <string>
#include <string_view>
#include <typeinfo>

namespace tulvo::logtail {

// Makes a copy of fd the crash output (the caller may close its own) and
// catches SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT and uncaught
// exceptions: each writes "fatal error: ..." and a backtrace there and to
// standard error, and the process then dies of the same signal. Empty on
// success, else why not.
std::string SetCrashOutput(int fd);

// The calling thread's stack, one frame a line.
std::string Stack();

// The type's name as written in the source.
std::string TypeName(const std::type_info& type);

// Writes the line, after "fatal error: ", to the crash output when there
// is one; for Fatal.
void CrashNote(std::string_view line);

}  // namespace tulvo::logtail
