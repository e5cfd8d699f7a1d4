// Contact sheets: a grid of small frames in one JPEG, of a timeline drawn
// by the compositor, of a source's own frames, or the sheet the import
// kept for a source.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "internal/engine/model/records.h"
#include "internal/errs/error.h"
#include "internal/server/host/host.h"

namespace tulvo::readback {

// A straight 8-bit RGBA picture, rows from the top.
struct Picture {
  int W = 0, H = 0;
  std::vector<uint8_t> P;
};

// An opaque black picture.
Picture Black(int w, int h);

// The JPEG's pixels, opaque.
errs::Result<Picture> DecodeJPEG(const std::string& bytes);

// Where n pictures of aspect w × h go on a sheet about width wide.
struct SheetLayout {
  int columns = 1, rows = 1;
  int cw = 0, ch = 0;  // a cell
  int W = 0, H = 0;    // the sheet
};
SheetLayout LayOut(int64_t n, int64_t w, int64_t h, int64_t width);

// How long one sheet of the cut may draw.
inline constexpr std::chrono::seconds kSheetLimit{180};

struct Sheet {
  std::string jpeg;
  std::vector<int64_t> frames;  // drawn, ascending
};

// The frames of the timeline (those inside it, ascending, once each),
// drawn by the compositor.
errs::Result<Sheet> ContactSheet(const server::Server& s, std::shared_ptr<const engine::Timeline> t,
                                 std::vector<int64_t> frames, int64_t width,
                                 std::chrono::nanoseconds limit = kSheetLimit);

struct SourceSheetOf {
  std::string jpeg;
  std::vector<int64_t> read, missed;  // ascending
};

// The source's own frames (those inside it, ascending, once each) as its
// media shows them; frames that cannot be read are left out and named.
errs::Result<SourceSheetOf> SourceSheet(const server::Server& s, const engine::Source& src,
                                        std::vector<int64_t> frames, int64_t width);

// The pictures laid out at the source's aspect.
errs::Result<std::string> Tile(const engine::Source& src, const std::vector<Picture>& pictures,
                               int64_t width);

// The frames the import's kept sheet of a source of that many frames shows.
std::vector<int64_t> KeptFrames(int64_t frames);

struct Kept {
  std::string jpeg;
  std::vector<int64_t> frames;
  bool found = false;
};

// The sheet the import kept in the source's cache folder, when there is one.
Kept KeptSheet(const server::Server& s, const engine::Source& src);
// Whether there is one, without reading it.
bool HasKeptSheet(const server::Server& s, const engine::Source& src);

}  // namespace tulvo::readback
