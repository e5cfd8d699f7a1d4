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

// A file told apart from whatever later takes its name, as text: its
// device, inode, size and modification time (an inode freed and given to a
// new file comes with another time). Empty for no plain file at path (its
// links not followed).
std::string MarkOf(const std::string& path);

// Where an upload landed, and the mark of the file it wrote: empty when it
// landed on a file that was already there.
struct SavedUpload {
  std::string path;
  std::string wrote;
};

// Saves the body in the folder under name (a bare name; "", "." and ".."
// are refused): onto a file of that name with the same bytes, else under
// the first free name of "clip.mov", "clip 2.mov", "clip 3.mov", … taken
// exclusively.
errs::Result<SavedUpload> SaveUpload(const std::string& folder, const std::string& name,
                                     const UploadBody& body);

// Removes the file an upload wrote, only while the path still names that
// very file; whether it went.
bool DropUpload(const std::string& path, const std::string& wrote);

// The nth of the free names tried for a file: "clip.mov" for n 1 (or
// less), else "clip 2.mov", "clip 3.mov", … (stem "clip", ext ".mov").
std::string NumberedName(std::string_view stem, int n, std::string_view ext);

// Whether both are regular files with the same bytes.
bool SameBytes(const std::string& a, const std::string& b);

// Writes all n bytes at p to fd; false, with errno set, when it could not.
bool WriteAll(int fd, const char* p, std::size_t n);

}  // namespace tulvo::projects
