// Progress of a tool call as an MCP client receives it: only rising values,
// and a slow beat of barely rising ones while nothing moves.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace tulvo::tools {

using ProgressFn = std::function<void(double done, double total, const std::string& message)>;

// The least time between two reports that do not rise, and the period of
// the beat a call waiting on the artist sends: 20 s; tests shorten it.
std::chrono::milliseconds ProgressBeat();
void SetProgressBeat(std::chrono::milliseconds every);

// A progress function that passes a report on to send when it rises above
// the last one sent; a report that does not rise goes out, a millionth
// above the last, only once ProgressBeat has passed since the last send.
// Safe to call from many tasks at once.
ProgressFn ProgressSender(ProgressFn send);

}  // namespace tulvo::tools
