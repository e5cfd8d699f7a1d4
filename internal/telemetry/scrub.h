// Takes personal data out of a text before it leaves the machine: the home
// folder, links' users and paths, e-mail addresses, paths and media file
// names.
#pragma once

#include <string>
#include <string_view>

namespace tulvo::telemetry {

// The text with the home folder ($HOME) as "~", links cut to scheme and
// host, e-mail addresses as "<email>", paths as "<path>" (a source file
// keeps its folder's last element, its name and its line numbers) and media
// file names as "<file>".
std::string Scrub(std::string_view text);

// The text cut to at most max bytes, never inside a UTF-8 sequence.
std::string CutBytes(std::string_view text, size_t max);

}  // namespace tulvo::telemetry
