// LUT files: resolving a grade's LUT name to a file, reading .cube and .3dl
// files into one 3D table, a process-wide cache of the tables read, and
// trilinear sampling.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/errs/error.h"

namespace tulvo::picture {

// A 3D colour table of N points an edge: lattice point (r, g, b) begins at
// Data[3 * (r + N * (g + N * b))], red fastest. Never changed once built.
struct Cube {
  int64_t N = 0;
  std::vector<float> Data;

  // The trilinear sample at (r, g, b), each clamped to 0..1.
  std::array<float, 3> at(float r, float g, float b) const;
};

using CubeRef = std::shared_ptr<const Cube>;

// The lines of a file or a text; a "\r" before a line's "\n" is dropped. A
// line longer than 1 MiB ends the reading there.
class LineReader {
 public:
  static constexpr std::size_t kMaxLine = std::size_t{1} << 20;

  // Reads the open descriptor, which stays the caller's.
  explicit LineReader(int fd);
  explicit LineReader(std::string_view text);

  // The next line, valid until the next call; false at the end.
  bool Next(std::string_view& line);
  // Why the reading stopped early on a read failure; ok otherwise.
  const errs::Status& Failure() const { return failure_; }

 private:
  void fill();

  int fd_ = -1;
  std::string buf_;
  std::size_t pos_ = 0;      // where the next line begins
  std::size_t scanned_ = 0;  // how far no line end was found
  bool eof_ = false;
  bool stopped_ = false;  // by an overlong line
  errs::Status failure_;
};

// A LUT name as a file: an absolute name cleaned, a bare name in the
// project folder's LUTs folder; anything else, or an extension other than
// .cube or .3dl, is refused.
errs::Result<std::string> LutFile(std::string_view folder, std::string_view name);

// The table of a .cube or .3dl file, read once while the file keeps its
// size and modification time; shared by every caller.
errs::Result<CubeRef> LoadCube(const std::string& path);

// The two readers: a .cube file (1D tables become 33-point 3D ones) and a
// .3dl file.
errs::Result<Cube> ParseCube(LineReader& lines);
errs::Result<Cube> parse3dl(LineReader& lines);

}  // namespace tulvo::picture
