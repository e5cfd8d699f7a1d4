/*
 * Finds, reads, caches and samples colour lookup tables in .cube and .3dl form. LutFile turns a
 * name into a path; LoadCube answers from a cache shared by the whole process, or has the file
 * read through LineReader by the parser its extension picks. Both parsers end in the same layout,
 * red running fastest, and Cube::at counts on it. The cache has one lock for its map and one per
 * path for loading.
 */
#include "internal/server/picture/lut_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <unordered_map>

#include <fmt/format.h>

#include "internal/safefile/open.h"

namespace tulvo::picture {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kFirstBuffer = std::size_t{64} << 10;
constexpr int64_t kMaxCube = 129;
constexpr int kOneDPoints = 33;

const char* const errExtension = "a LUT is a .cube or .3dl file";
const char* const errFolderPart =
    "a LUT is named by its full path or by its name in the project's LUTs folder";

// The newline is absent because LineReader has already cut the lines there.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The white-space-separated fields of a line.
std::vector<std::string_view> fieldsOf(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isBlank(line[i])) ++i;
    std::size_t start = i;
    while (i < line.size() && !isBlank(line[i])) ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// A leading "+" is taken as the number's sign, as "-" is.
std::string_view unsigned_(std::string_view s) {
  // from_chars takes a "-" but no "+", so the plus is removed here. "+-1" is left whole and then
  // fails as a number.
  if (s.size() > 1 && s[0] == '+' && s[1] != '-' && s[1] != '+') s.remove_prefix(1);
  return s;
}

bool wholeNumber(std::string_view s, int64_t& out) {
  s = unsigned_(s);
  // The whole field has to be used up, so "12x" is refused, as is a number too large for the type.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size() && !s.empty();
}

bool number(std::string_view s, double& out) {
  s = unsigned_(s);
  // from_chars also reads "inf" and "nan", so a caller may get a value that isn't finite.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size() && !s.empty();
}

errs::Error invalid(std::string msg) { return errs::Error(errs::Kind::invalid, std::move(msg)); }

// The extension after the last "." of the name's last element, lower case.
std::string extensionOf(std::string_view name) {
  // Cutting at the last separator keeps a dot in a folder's name from counting: "a.b/c" has no
  // extension.
  std::size_t slash = name.find_last_of("/\\");
  std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
  std::size_t dot = base.rfind('.');
  return dot == std::string_view::npos ? std::string() : lower(base.substr(dot));
}

// A 1D table of n1 rows over the domain as a 33-point cube; each channel
// follows its own lattice index.
Cube cubeOf1D(const std::vector<float>& rows, int64_t n1, const std::array<double, 3>& lo,
              const std::array<double, 3>& hi) {
  std::array<std::array<float, kOneDPoints>, 3> chan{};
  for (int c = 0; c < 3; ++c)
    for (int k = 0; k < kOneDPoints; ++k) {
      const double t = double(k) / (kOneDPoints - 1);
      // An endless domain gives NaN, which must not become an index.
      const double u = (t - lo[c]) / std::max(hi[c] - lo[c], 1e-9);
      const double x = (u > 0 ? (u < 1 ? u : 1) : 0) * double(n1 - 1);
      // At the top end x is n1 - 1; the cap keeps row i + 1 inside the table and the fraction
      // becomes 1. This needs n1 of at least 2, which ParseCube checks first. With 65 rows over 0
      // to 1, k = 16 gives x = 32.
      const int64_t i = std::min(int64_t(std::floor(x)), n1 - 2);
      const float a = rows[3 * i + c], b = rows[3 * (i + 1) + c];
      chan[c][k] = float(a + (b - a) * (x - double(i)));
    }
  Cube out;
  out.N = kOneDPoints;
  out.Data.resize(std::size_t(kOneDPoints) * kOneDPoints * kOneDPoints * 3);
  std::size_t at = 0;
  // Red is the innermost loop, which gives the order Cube::at indexes by.
  for (int b = 0; b < kOneDPoints; ++b)
    for (int g = 0; g < kOneDPoints; ++g)
      for (int r = 0; r < kOneDPoints; ++r) {
        out.Data[at++] = chan[0][r];
        out.Data[at++] = chan[1][g];
        out.Data[at++] = chan[2][b];
      }
  return out;
}

// A table read under its file's size and modification time; one a path.
struct cubeEntry {
  // Shared so that LoadCube can take the lock with it and wait on it after letting go of the map's
  // lock.
  std::shared_ptr<std::mutex> loading = std::make_shared<std::mutex>();
  // No file has this size, so a new entry can't match one.
  int64_t size = -1;
  int64_t mtime = 0;
  CubeRef cube;
};

struct cubeCache {
  std::mutex mu;
  std::unordered_map<std::string, cubeEntry> byPath;
};

// Built on the first call, which the language makes safe across threads, and kept until the
// program ends.
cubeCache& cubes() {
  static cubeCache c;
  return c;
}

// The entry's table when it was read from the file as it stands.
CubeRef cached(const cubeEntry& e, int64_t size, int64_t mtime) {
  return e.cube && e.size == size && e.mtime == mtime ? e.cube : nullptr;
}

errs::Result<Cube> readFile(const std::string& path, const std::string& base) {
  auto fd = safefile::Open(path, O_RDONLY);
  if (!fd) return fd.error();
  LineReader lines(*fd);
  auto cube = extensionOf(path) == ".3dl" ? parse3dl(lines) : ParseCube(lines);
  ::close(*fd);
  // Asked before the parser's result: a read error looks like an early end of the file, and the
  // parser would blame the number of rows.
  if (!lines.Failure()) return errs::Error("read", path, lines.Failure().error());
  if (!cube)
    return errs::Error(cube.error().kind(),
                       fmt::format("the LUT {}: {}", base, cube.error().message()));
  return cube;
}

}  // namespace

std::array<float, 3> Cube::at(float r, float g, float b) const {
  // Fewer than two points a side leave no cell to interpolate in, so the colour passes unchanged.
  if (N < 2) return {r, g, b};
  const int64_t top = N - 1;
  int64_t idx[3];
  float frac[3];
  const float in[3] = {r, g, b};
  for (int a = 0; a < 3; ++a) {
    // A NaN reads as 0, never as an index.
    const float v = in[a] > 0 ? (in[a] < 1 ? in[a] : 1) : 0;
    const float p = v * float(top);
    // The cap keeps the upper neighbour inside the table. With N = 33 an input of 1 gives p = 32,
    // index 31 and fraction 1, which is the last point exactly.
    idx[a] = std::min(int64_t(p), N - 2);
    frac[a] = p - float(idx[a]);
  }
  auto point = [&](int64_t ri, int64_t gi, int64_t bi) {
    return &Data[3 * (ri + N * (gi + N * bi))];
  };
  // a (1 − f) + b f lands on either end exactly.
  auto mix = [](float a, float b, float f) { return a * (1 - f) + b * f; };
  std::array<float, 3> out{};
  for (int c = 0; c < 3; ++c) {
    // Interpolates between the eight corners of the cell: first along red on four edges, then
    // along green, then along blue.
    float plane[2][2];
    for (int db = 0; db < 2; ++db)
      for (int dg = 0; dg < 2; ++dg)
        plane[db][dg] = mix(point(idx[0], idx[1] + dg, idx[2] + db)[c],
                            point(idx[0] + 1, idx[1] + dg, idx[2] + db)[c], frac[0]);
    out[c] = mix(mix(plane[0][0], plane[0][1], frac[1]), mix(plane[1][0], plane[1][1], frac[1]),
                 frac[2]);
  }
  return out;
}

LineReader::LineReader(int fd) : fd_(fd) { buf_.reserve(kFirstBuffer); }

// The end is marked as reached from the start, so fill is never called and there is no descriptor
// to read.
LineReader::LineReader(std::string_view text) : buf_(text), eof_(true) {}

// Drops the lines already handed out and reads more after what is left. Moving the buffer ends the
// life of earlier views, so a line from Next is good only until the next call.
void LineReader::fill() {
  if (pos_ > 0) {
    buf_.erase(0, pos_);
    scanned_ -= pos_;
    pos_ = 0;
  }
  const std::size_t have = buf_.size();
  const std::size_t room = std::max(kFirstBuffer, buf_.capacity() - have);
  buf_.resize(have + room);
  for (;;) {
    ssize_t n = ::read(fd_, buf_.data() + have, room);
    // A signal broke off the read before any data came, so it is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // An error also ends the input: Next still gives the lines already read, and Failure tells
      // this end from a real one.
      failure_ = errs::Error(errs::Kind::io, std::generic_category().message(errno));
      buf_.resize(have);
      eof_ = true;
      return;
    }
    buf_.resize(have + std::size_t(n));
    if (n == 0) eof_ = true;
    return;
  }
}

// pos_ is where the next line starts, and scanned_ is how far the search for a newline has come.
// Keeping them apart means that a long line arriving in pieces isn't searched from its start after
// each read.
bool LineReader::Next(std::string_view& line) {
  if (stopped_) return false;
  for (;;) {
    std::size_t nl = buf_.find('\n', scanned_);
    std::size_t end = nl == std::string::npos ? buf_.size() : nl;
    // Tested on unfinished lines too, so a file without newlines can't grow the buffer without
    // end. Once stopped, every later call returns false.
    if (end - pos_ > kMaxLine) {
      stopped_ = true;
      return false;
    }
    // The last line counts even without a newline, but an empty rest after the final newline isn't
    // a line.
    if (nl != std::string::npos || (eof_ && pos_ < buf_.size())) {
      line = std::string_view(buf_).substr(pos_, end - pos_);
      if (nl != std::string::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
      pos_ = scanned_ = nl == std::string::npos ? buf_.size() : nl + 1;
      return true;
    }
    if (eof_) return false;
    scanned_ = buf_.size();
    fill();
  }
}

// A full path is used where it points, tidied without looking at the disk. Any other name must be
// a single element, so "../x.cube" can't leave the LUTs folder, while "film.cube" in "/p" gives
// "/p/LUTs/film.cube".
errs::Result<std::string> LutFile(std::string_view folder, std::string_view name) {
  const std::string ext = extensionOf(name);
  if (ext != ".cube" && ext != ".3dl") return invalid(errExtension);
  fs::path p{std::string(name)};
  if (p.is_absolute()) return p.lexically_normal().string();
  if (name.find_first_of("/\\") != std::string_view::npos) return invalid(errFolderPart);
  return (fs::path(std::string(folder)) / "LUTs" / p).string();
}

errs::Result<CubeRef> LoadCube(const std::string& path) {
  const std::string base = fs::path(path).filename().string();
  // Size and time are taken before the file is read. If the file changes in between, the table is
  // stored under the old stamp and the next call reads it again.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    return errs::Error(errs::Kind::notFound, fmt::format("the LUT {} is not there", base));
  const int64_t size = st.st_size;
  const int64_t mtime = int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;

  cubeCache& c = cubes();
  std::shared_ptr<std::mutex> loading;
  {
    std::lock_guard lock(c.mu);
    // The first request creates the entry, even if the load then fails, so that all callers for a
    // path share one loading lock.
    cubeEntry& e = c.byPath[path];
    if (CubeRef hit = cached(e, size, mtime)) return hit;
    loading = e.loading;
  }
  // One load of a path at a time, and none under the cache's lock, so
  // lookups of other tables never wait for a file.
  std::lock_guard one(*loading);
  {
    std::lock_guard lock(c.mu);
    // Looks again, since another thread may have loaded the table while this one waited for the
    // lock.
    if (CubeRef hit = cached(c.byPath[path], size, mtime)) return hit;
  }
  auto read = readFile(path, base);
  std::lock_guard lock(c.mu);
  cubeEntry& e = c.byPath[path];
  if (!read) {
    // What the entry held was read from another version of the file.
    e.cube = nullptr;
    return read.error();
  }
  e.size = size;
  e.mtime = mtime;
  // The table is constant and shared, so a caller keeps the one it holds when a newer file
  // replaces the entry.
  e.cube = std::make_shared<const Cube>(std::move(*read));
  return e.cube;
}

errs::Result<Cube> ParseCube(LineReader& lines) {
  std::array<double, 3> lo{0, 0, 0}, hi{1, 1, 1};
  int64_t size1 = 0, size3 = 0;
  std::vector<float> rows;
  std::string_view line;
  while (lines.Next(line)) {
    auto fields = fieldsOf(line);
    if (fields.empty() || fields[0][0] == '#') continue;
    const std::string word = upper(fields[0]);
    if (word == "TITLE") continue;
    if (word == "DOMAIN_MIN" || word == "DOMAIN_MAX") {
      // A bound line without exactly three values is passed over and leaves the bound as it was; a
      // value that can't be read becomes 0.
      if (fields.size() != 4) continue;
      auto& bound = word == "DOMAIN_MIN" ? lo : hi;
      for (int c = 0; c < 3; ++c)
        if (!number(fields[1 + c], bound[c])) bound[c] = 0;
      continue;
    }
    if (word == "LUT_1D_SIZE" || word == "LUT_3D_SIZE") {
      if (fields.size() < 2) return invalid(fmt::format("{} says no size", fields[0]));
      int64_t n = 0;
      if (!wholeNumber(fields[1], n) || n < 1)
        return invalid(fmt::format("{} {} isn't a size", fields[0], fields[1]));
      (word == "LUT_1D_SIZE" ? size1 : size3) = n;
      continue;
    }
    // Unknown keywords with some other number of fields are ignored. A line of three fields is
    // always taken as a row, so words there are an error.
    if (fields.size() != 3) continue;
    for (auto f : fields) {
      double v = 0;
      if (!number(f, v)) return invalid("a row isn't three numbers");
      rows.push_back(float(v));
    }
  }
  const int64_t count = int64_t(rows.size() / 3);
  // A file that gives both sizes is read as a 3D table.
  if (size3 > 0) {
    // The range is tested before the product, so a huge size from the file can't overflow it.
    if (size3 < 2 || size3 > kMaxCube || count != size3 * size3 * size3)
      return invalid(fmt::format("size {} doesn't match its {} rows", size3, count));
    return Cube{size3, std::move(rows)};
  }
  if (size1 < 2 || count != size1) return invalid("no size, or not as many rows as it says");
  return cubeOf1D(rows, size1, lo, hi);
}

errs::Result<Cube> parse3dl(LineReader& lines) {
  int64_t n = 0, top = 0;
  std::vector<float> rows;
  std::string_view line;
  while (lines.Next(line)) {
    auto fields = fieldsOf(line);
    if (fields.empty() || fields[0][0] == '#') continue;
    // Only the first line with more than three fields is taken as the levels; later ones are
    // skipped.
    if (n == 0 && fields.size() > 3) {
      n = int64_t(fields.size());  // the input levels: only their count matters
      continue;
    }
    if (fields.size() != 3) continue;
    for (auto f : fields) {
      int64_t v = 0;
      if (!wholeNumber(f, v)) return invalid("a row isn't three whole numbers");
      top = std::max(top, v);
      rows.push_back(float(v));
    }
  }
  const int64_t count = int64_t(rows.size() / 3);
  // Without a line of levels the size comes from the rows: 4913 of them give 17. Rounding absorbs
  // the cube root's error, and the check below refuses a count that is no exact cube.
  if (n == 0) n = int64_t(std::round(std::cbrt(double(count))));
  if (n <= 1 || count != n * n * n || top <= 0) return invalid("not as many rows as its size says");
  // The full scale is guessed from the largest value found: 1000 is divided by 1023, 4000 by 4095,
  // and anything from 4096 up by 65535.
  const double scale = top < 1024 ? 1023 : top < 4096 ? 4095 : 65535;
  Cube out;
  out.N = n;
  out.Data.resize(rows.size());
  // The file runs blue fastest; the table red fastest.
  std::size_t row = 0;
  for (int64_t r = 0; r < n; ++r)
    for (int64_t g = 0; g < n; ++g)
      for (int64_t b = 0; b < n; ++b, ++row) {
        // With n = 17 the file's second row is r 0, g 0, b 1 and goes to point 289, so its red
        // value lands at index 867.
        const std::size_t to = std::size_t(3 * (r + n * (g + n * b)));
        for (int c = 0; c < 3; ++c) out.Data[to + c] = float(double(rows[3 * row + c]) / scale);
      }
  return out;
}

}  // namespace tulvo::picture
