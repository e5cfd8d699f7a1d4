// The names and path tests of render outputs: a text made a file name,
// which file a path names, what lies in a folder and which free name a
// taken one gets.
#pragma once

#include <functional>
#include <string>

namespace tulvo::jobs {

// Whether two paths name the same file: the same cleaned text, or one file
// (device and inode) the file system knows by both.
bool samePath(const std::string& a, const std::string& b);
// Whether the file lies inside the folder, going by the cleaned texts (no
// link is followed).
bool within(const std::string& file, const std::string& folder);
// The path itself when it fits, else the first of "base 2.ext" up to
// "base 9999.ext" that does (that last one when none does).
std::string freeName(const std::string& path, const std::function<bool(const std::string&)>& fits);

}  // namespace tulvo::jobs
