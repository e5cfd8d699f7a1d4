// What both plug-in host programs do so that a plug-in that misbehaves costs
// only itself: their protocol kept away from a plug-in's prints, and steps
// of a scan tried in a child process under a time limit.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

namespace tulvo::helperside {

// The protocol's own streams: the program's standard input and output
// moved to descriptors of their own, standard input then reading nothing
// and standard output going to standard error, so that what a plug-in
// prints lands in the log instead of between two answers. Null when the
// descriptors can't be moved.
struct Protocol {
  std::FILE* in = nullptr;
  std::FILE* out = nullptr;
};
Protocol TakeProtocol();

// How a step tried in a child ended.
struct Outcome {
  enum Kind { ran, exited, crashed, hung, unstarted } kind = ran;
  int code = 0;  // the exit status or the signal
};

// Runs step in a forked child that leads a process group of its own and
// dies with this process; the child, and whatever it left running in its
// group, is killed once the step has ended or limit has passed.
Outcome InChild(const std::function<void()>& step, std::chrono::milliseconds limit);

// The outcome in words for a plug-in's record, empty for one that ran:
// "it crashed while it was scanned (Aborted)", "its scan gave no answer
// within 10 s".
std::string Why(const Outcome& outcome, std::chrono::milliseconds limit);

// Empty when path names a regular file, else why it is not loaded: a FIFO
// or a device would block the loader or be read for ever.
std::string NotAFile(const std::string& path);

// The name of the bundle folder a library lies in
// (x.ofx.bundle/Contents/Linux-x86-64/x.ofx gives x.ofx.bundle), else the
// library's own file name.
std::string BundleName(const std::string& library, const std::string& bundleEnd);

}  // namespace tulvo::helperside
