// Reading whole files, and JSON state files that may be missing or damaged
// without losing them or stopping the backend.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "internal/errs/error.h"
#include "internal/jsonform/record.h"

namespace tulvo::safefile {

// The whole file at path. A missing file is an error whose code is
// std::errc::no_such_file_or_directory.
errs::Result<std::string> Read(const std::string& path);

namespace detail {
// Reads the file at path and hands its bytes to decode. A missing file is
// no error and decode is not called. When decode fails, the bytes are kept
// in path + ".unreadable" (mode 0600) and the error says so.
errs::Status readJSON(const std::string& path,
                      const std::function<errs::Status(std::string_view)>& decode);
}  // namespace detail

// Fills value from the JSON file at path. A missing file leaves value as it
// is. A file that does not decode (an empty one included) stays in place, a
// copy of it is kept beside it, and the error names the copy; value may
// then be partly filled.
template <class T>
errs::Status ReadJSON(const std::string& path, T& value) {
  return detail::readJSON(path,
                          [&](std::string_view bytes) { return jsonform::fromJSON(bytes, value); });
}

}  // namespace tulvo::safefile
