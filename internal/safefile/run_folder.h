// The temporary folder a run of Python works in, with the file it runs.
#pragma once

#include <string>
#include <string_view>

#include "internal/errs/error.h"

namespace tulvo::safefile {

// Removed with all it holds when the object goes, or at Remove.
struct RunFolder {
  std::string path;  // empty until made
  ~RunFolder() { Remove(); }
  void Remove();
};

// Makes prefix-XXXXXX in the temporary folder and writes the file in it;
// what names the run in errors ("a script").
errs::Status MakeRunFolder(RunFolder& f, const std::string& prefix, const std::string& what,
                           const std::string& file, std::string_view bytes);

}  // namespace tulvo::safefile
