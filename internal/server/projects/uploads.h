// Files the page uploads, saved into the project's Media folder under a
// free name, or onto a file already there with the same bytes.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "internal/errs/error.h"

namespace tulvo::projects {

// Fills up to n bytes of buf: how many, 0 at the end.
using UploadBody = std::function<errs::Result<std::size_t>(char* buf, std::size_t n)>;

// The sender's file name as a name in the folder: what follows its last "/"
// or "\\".
std::string UploadName(std::string_view sent);

// Saves the body in the folder under name (a bare name; "", "." and ".."
// are refused): onto a file of that name with the same bytes, else under
// the first free name of "clip.mov", "clip 2.mov", "clip 3.mov", … taken
// exclusively. The saved path.
errs::Result<std::string> SaveUpload(const std::string& folder, const std::string& name,
                                     const UploadBody& body);

// The nth of the free names tried for a file: "clip.mov" for n 1 (or
// less), else "clip 2.mov", "clip 3.mov", … (stem "clip", ext ".mov").
std::string NumberedName(std::string_view stem, int n, std::string_view ext);

// Whether both are regular files with the same bytes.
bool SameBytes(const std::string& a, const std::string& b);

}  // namespace tulvo::projects
