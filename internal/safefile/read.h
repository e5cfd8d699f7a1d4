// Reading whole files, and JSON state files that may be missing or damaged
// without losing them or stopping the backend.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "internal/errs/error.h"
#include "internal/jsonform/record.h"

namespace tulvo::safefile {

// The most Read takes of one file, by kind. A project's records (its
// project file, timelines, their history and snapshots, proposals) can be
// large; settings, lists and locks are small.
inline constexpr std::size_t kRecordLimit = std::size_t{256} << 20;
inline constexpr std::size_t kSettingsLimit = std::size_t{4} << 20;

// The whole regular file at path, opened as Open opens it; a file larger
// than limit is an error and is not read. A missing file is an error whose
// code is std::errc::no_such_file_or_directory. The string has room for
// spare bytes more (jsonform::kReadPadding lets jsonform::fromPaddedJSON
// read it without a copy).
errs::Result<std::string> Read(const std::string& path, std::size_t limit = kRecordLimit,
                               std::size_t spare = 0);

namespace detail {
// Reads the file at path (at most limit bytes) and hands its bytes to decode. A missing file is
// no error and decode is not called. When decode fails, the bytes are kept
// in path + ".unreadable" (mode 0600) and the error says so.
errs::Status readJSON(const std::string& path, std::size_t limit,
                      const std::function<errs::Status(std::string_view)>& decode);
}  // namespace detail

// Fills value from the JSON file at path. A missing file leaves value as it
// is. A file that does not decode (an empty one included) stays in place, a
// copy of it is kept beside it, and the error names the copy; value may
// then be partly filled. A file larger than limit, or anything that is not
// a regular file, is an error that leaves value as it is.
template <class T>
errs::Status ReadJSON(const std::string& path, T& value, std::size_t limit = kSettingsLimit) {
  return detail::readJSON(path, limit,
                          [&](std::string_view bytes) { return jsonform::fromJSON(bytes, value); });
}

}  // namespace tulvo::safefile
