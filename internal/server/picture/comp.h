// The compositor of one timeline at one output size: it draws each asked
// frame from the timeline's picture layers onto a float canvas.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "internal/engine/model/records.h"
#include "internal/engine/model/sources.h"
#include "internal/engine/session/engine.h"
#include "internal/errs/error.h"
#include "internal/gpu/layer.h"
#include "internal/gpu/result_area.h"
#include "internal/ofxplug/ofxplug.h"
#include "internal/render/trail.h"
#include "internal/server/host/host.h"
#include "internal/server/picture/comp_opts.h"
#include "internal/server/picture/decoder.h"
#include "internal/server/picture/layers.h"
#include "internal/server/picture/mask_plane.h"
#include "internal/server/picture/motion_pic.h"
#include "internal/server/picture/placement.h"
#include "internal/server/picture/trails.h"
#include "internal/server/picture/yuv_read.h"
#include "internal/text/pic.h"

namespace tulvo::picture {

struct Drawn;

// Made by NewComp, asked for frames (normally in increasing order) by one
// task at a time, and closed. Pixel work inside is split over worker tasks.
class Comp {
 public:
  Comp(const Comp&) = delete;
  Comp& operator=(const Comp&) = delete;
  ~Comp() { Close(); }

  // The frame as W × H × 3 floats, RGB, rows from the top, in the output
  // space; premultiplied by Alpha when it was asked. It is the compositor's
  // own Canvas, or GPUCanvas's when the helper drew it: valid until the
  // next Frame or Close. On an error the canvas is undefined and the
  // compositor stays usable.
  errs::Result<std::span<const float>> Frame(std::stop_token stop, int64_t f);
  // Stops every decoder.
  void Close();

  CompOpts O;
  text::Pic Buf;  // the layer being drawn, premultiplied RGBA
  // W × H × 3, made when a frame is first drawn on the CPU: empty while
  // the helper draws every frame.
  std::vector<float> Canvas;
  std::vector<float> Alpha;  // W × H coverage, only with O.Alpha
  // Where the GPU helper draws the frames, read in place. Taken by a caller
  // (swapped for another), the frame it holds stays while the next is drawn.
  gpu::ResultArea GPUCanvas;
  std::string Pack;             // packed form asked of the GPU helper, empty for none
  std::vector<uint8_t> Packed;  // the last packed frame
  int64_t PackedF = -1;         // the frame Packed holds; -1 when the last was not packed

  // Packs an opaque frame's rgba bytes (w × h) into out in the layout the
  // frames go out in; false when a pixel is not opaque or a buffer short.
  using StraightPack = bool (*)(std::span<const uint8_t> rgba, int w, int h,
                                std::span<uint8_t> out);
  // With both set, a frame that is its one clip's picture as it is goes
  // from the decoded bytes into Into through Straight, and is not drawn.
  StraightPack Straight = nullptr;
  // Set with Straight: Into takes 8-bit limited-range BT.709 4:2:0 frames,
  // so a plain cut of a source in that form is read as its own planes and
  // copied into Into as they are.
  bool IntoYUV420 = false;
  // Set with Into: a frame drawn in bands is packed into Into band by band
  // as it is drawn, the bytes the packer makes of its canvas, and the
  // canvas is not written.
  RowPacker PackRows;
  std::span<uint8_t> Into;
  int64_t IntoF = -1;  // the frame Into holds, its canvas undefined; -1 when not
  // A layer whose decoder hands over 8-bit bytes is placed from them, and
  // a frame of flat, plain media layers is drawn in bands of rows. Off,
  // every layer goes through its float picture and is mixed layer by layer:
  // the same bits, more bytes moved.
  bool FromBytes = true;

 private:
  // What a frame needs that is not drawn here yet, named on the clip.
  static errs::Error unbuilt(const engine::Clip& c, std::string_view what);
  friend std::unique_ptr<Comp> NewComp(const server::Server& s, std::shared_ptr<engine::Engine> e,
                                       std::shared_ptr<const engine::Timeline> t, CompOpts o,
                                       Spaces spaces);
  Comp(const server::Server& s, std::shared_ptr<engine::Engine> e,
       std::shared_ptr<const engine::Timeline> t, CompOpts o, Spaces spaces);

  // Whether the GPU helper drew the whole frame into GPUCanvas and Alpha (or
  // Packed); not drawn sends the frame to the CPU. Errors preparing a layer
  // fail it.
  enum class OnGPU { drawn, notDrawn };
  errs::Result<OnGPU> gpuFrame(std::stop_token stop, int64_t f);
  // The prepared layer as the GPU client's record; its echo and trail
  // states are marked as kept in the helper.
  errs::Result<gpu::Layer> gpuLayer(const Layer& l, const Drawn& d, int64_t f);
  // Runs the layer at an earlier frame f through the helper without a
  // result, to rebuild its kept states; not drawn when the helper failed.
  errs::Result<OnGPU> gpuWarm(std::stop_token stop, const Layer& l, int64_t f);
  // The text every key of this compositor's states in the helper begins with.
  std::string statePrefix() const;
  // A media layer's picture at f as its running decoder's 8-bit rgba bytes
  // when they are all it holds (see Decoder::rawAt), else none: no decoder
  // yet, another form, or the source's own planes.
  errs::Result<std::optional<Decoder::Raw>> decodedRGBA(const Layer& l, int64_t f);
  // Whether the decoder of clip c, reading path decoded at dw × dh, hands
  // the helper the file's own YUV frames, and how; none when it makes float
  // pictures: a CPU-only, ACES or HDR compositor, a clip with an FFmpeg
  // filter or a plug-in on, no helper, or a stream the helper can't take.
  std::optional<YUVRead> yuvRead(std::stop_token stop, const engine::Clip& c,
                                 const std::string& path, const std::string& matrix, int dw,
                                 int dh);

  // Rebuilds the echo and trail states that are not current for frame f on
  // the path taken (the GPU helper's or the CPU's) from up to 60 earlier
  // frames. False when the helper failed a warm-up: the frame goes to the CPU.
  errs::Result<bool> replay(std::stop_token stop, int64_t f, bool onGPU);
  errs::Status layer(std::stop_token stop, const Layer& l, int64_t f);
  // The decoded picture of a media layer at f, its decoder made on first use.
  // Without convert, a decoder reading raw YUV leaves its frame unconverted
  // (Decoder::frameAt).
  errs::Result<const text::Pic*> mediaAt(std::stop_token stop, const Layer& l, int64_t f,
                                         bool convert = true);
  // Drops what a layer whose clip has ended kept: its decoder, its
  // plug-ins' picture and its mask plane.
  void ended(const Layer& l);
  // Makes the decoder of a media layer that is to give frame f first.
  errs::Status openDecoder(std::stop_token stop, const Layer& l, int64_t f);
  // Whether the layer's pictures come from a clip decoder of a file read
  // on: a media clip of a moving source.
  static bool decoded(const Layer& l);
  // The layers showing at f whose decoders read at the same time, at least 1.
  int decodedAt(int64_t f) const;
  // While frames are drawn in order, makes the decoders of the media clips
  // starting within the next second after f.
  void openAhead(std::stop_token stop, int64_t f);
  // Makes the missing decoders of the media layers drawn at f before any
  // of them is read, so that their processes start and seek side by side;
  // one that fails keeps its error in unopened_ for the drawing to give.
  // An echo or a trail is left to the replay of its earlier frames.
  void openShowing(std::stop_token stop, int64_t f);
  // A motion clip's picture at f and its aspect, its frames drawn through
  // the host's motion services on the clip's first frame.
  // A picture made for an SDR display (a title, a motion graphic) into the
  // canvas's colour: through the view's inverse in ACES, else into PQ for
  // an HDR output.
  void fromDisplay(text::Pic& pic) const;
  errs::Result<const text::Pic*> motionPic(std::stop_token stop, const Layer& l, int64_t f,
                                           double& aspect);
  // A compound clip's picture at f, drawn by a child compositor of its
  // nested timeline.
  errs::Result<const text::Pic*> compoundFrame(std::stop_token stop, const Layer& l, int64_t f);
  // The texels of a media layer's picture at f: the decoder's bytes when
  // they are the picture, else its float picture.
  errs::Result<Texels> mediaTexels(std::stop_token stop, const Layer& l, int64_t f);
  // Draws frame f band by band when every layer showing is a media clip
  // placed straight onto a canvas without coverage, into Into through
  // PackRows when both are set and there is nothing to finish; false when
  // it is to be drawn layer by layer.
  errs::Result<bool> bands(std::stop_token stop, int64_t f);
  // The layer made ready to draw at f; without picture, a media clip's
  // picture is left unread (p stays null). With yuv, a media clip whose
  // decoder reads raw YUV gives that frame (in the Drawn's yuv) and a
  // picture of its size alone.
  errs::Result<std::optional<Drawn>> prep(std::stop_token stop, const Layer& l, int64_t f,
                                          bool picture = true, bool yuv = false);
  // Packs frame f into Into straight from its one clip's decoded bytes
  // when the frame is that picture as it is: a media clip alone in the
  // frame, at the frame's size, full-frame, opaque and unchanged. False when
  // the frame is to be drawn.
  errs::Result<bool> wholeFrame(std::stop_token stop, int64_t f);
  // Whether every frame of the layer can be packed straight, as far as its
  // clip and the timeline tell: a media clip alone over all its frames,
  // with no fade, speed, effect, grade, mask, filter, keyframe or placement.
  bool plainCut(const Layer& l) const;
  // What the clips' plug-ins are told of the frame.
  ofxplug::Setting ofxSetting() const;
  // Draws the layer into Buf; the strength it is to be mixed with, 0 when
  // nothing was drawn. Given mixed, a layer that goes from the placement to
  // the mix unchanged is mixed onto the canvas here as it is placed, without
  // Buf, and *mixed is set.
  errs::Result<double> draw(std::stop_token stop, const Layer& l, int64_t f, bool* mixed = nullptr);
  // Whether clip c's drawn layer may be placed straight onto the canvas:
  // nothing changes it between the placement and the mix.
  bool placedMixed(const engine::Clip& c) const;
  // Lays the layer's picture, blurred and darkened, over the whole of Buf.
  void fillBlur(const Drawn& d, const Texels& pic, double v);
  void underneath(text::Pic& p) const;
  void mix(const Layer& l, double strength);
  // Clears box b of Buf.
  void clearBuf(const Box& b);
  // Sizes Canvas for a frame drawn on the CPU; kept for the frames after.
  void makeCanvas();
  void clearCanvas();
  // Premultiplies the canvas by its coverage and converts it to the output.
  void finish(std::span<float> canvas);

  server::Server server_;
  std::shared_ptr<engine::Engine> engine_;
  std::shared_ptr<const engine::Timeline> timeline_;
  Spaces spaces_;
  engine::Sources sources_;
  std::vector<Layer> layers_;
  std::map<std::string, std::unique_ptr<Decoder>> decoders_;
  // The clips whose decoders openAhead made or tried to.
  std::set<std::string> triedAhead_;
  // Why openShowing could not make a clip's decoder for the frame being
  // drawn, by clip id.
  std::map<std::string, errs::Error> unopened_;
  bool fresh_ = false;  // Canvas and Alpha are to be cleared before they are read
  Trails trails_;
  text::Pic under_;
  text::Pic title_;                     // the title layer's picture of the frame being drawn
  std::map<std::string, Mspec> specs_;  // motion clips' drawing specs by clip id
  text::Pic motion_;                    // the motion layer's picture of the frame being drawn
  bool aces_ = false;
  TransformPtr out_;
  std::optional<errs::Error> outFailed_;  // why an ACES project has no output transform
  TransformPtr titleIn_;                  // a display's colours into the working space
  int depth_ = 0;  // how deep in compound clips; children keep the working space
  std::map<std::string, std::unique_ptr<Comp>> children_;  // by compound clip id
  std::map<std::string, text::Pic> nested_;   // each compound clip's picture of the frame
  std::map<std::string, text::Pic> plugged_;  // each plug-in clip's picture of the frame
  std::map<std::string, MaskCache> masks_;    // each masked clip's plane, by clip id
  // Each graded clip's node mask planes, by clip id.
  std::map<std::string, std::vector<MaskCache>> nodeMasks_;
  Box bufBox_;  // Buf holds nothing outside it
};

// A compositor of the timeline, with the colour transforms this backend
// has.
std::unique_ptr<Comp> NewComp(const server::Server& s, std::shared_ptr<engine::Engine> e,
                              std::shared_ptr<const engine::Timeline> t, CompOpts o);
// The same with the transforms that spaces makes.
std::unique_ptr<Comp> NewComp(const server::Server& s, std::shared_ptr<engine::Engine> e,
                              std::shared_ptr<const engine::Timeline> t, CompOpts o, Spaces spaces);

}  // namespace tulvo::picture
