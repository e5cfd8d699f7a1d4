// The picture filter a clip may carry: one linear chain of FFmpeg video
// filters, in FFmpeg's filtergraph syntax, from a fixed list and with no
// option that reaches files. The text comes from users and agents and is
// spliced, after a comma, into the chain that decodes the clip, so what
// passes here must be safe there.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "internal/engine/model/records.h"
#include "internal/errs/error.h"

namespace tulvo::engine {

// The filters a clip's chain may use, in byte order.
// clang-format off
inline constexpr auto PluginFilters = std::to_array<std::string_view>({
    "addroi", "alphaextract", "amplify", "atadenoise", "avgblur", "backgroundkey", "bbox",
    "bilateral", "bitplanenoise", "blackdetect", "blackframe", "blockdetect", "blurdetect",
    "boxblur", "bwdif", "cas", "ccrepack", "chromahold", "chromakey", "chromanr", "chromashift",
    "ciescope", "codecview", "colorbalance", "colorchannelmixer", "colorcontrast", "colorcorrect",
    "colordetect", "colorhold", "colorize", "colorkey", "colorlevels", "colormatrix", "colorspace",
    "colortemperature", "convolution", "copy", "crop", "cropdetect", "curves", "datascope",
    "dblur", "dctdnoiz", "deband", "deblock", "dedot", "deflate", "deflicker", "dejudder",
    "delogo", "despill", "detelecine", "dilation", "doubleweave", "drawbox", "drawgrid",
    "edgedetect", "elbg", "entropy", "epx", "eq", "erosion", "estdif", "exposure", "fade",
    "fftdnoiz", "fftfilt", "field", "fieldorder", "fillborders", "floodfill", "format", "fps",
    "framerate", "framestep", "freezedetect", "fspp", "gblur", "geq", "gradfun", "grayworld",
    "greyedge", "hflip", "histeq", "histogram", "hqdn3d", "hqx", "hsvhold", "hsvkey", "hue",
    "huesaturation", "idet", "il", "inflate", "interlace", "kerndeint", "kirsch", "lagfun",
    "lenscorrection", "limiter", "loop", "lumakey", "lut", "lutrgb", "lutyuv", "maskfun",
    "mcdeint", "median", "mestimate", "minterpolate", "monochrome", "mpdecimate", "negate",
    "nlmeans", "noformat", "noise", "normalize", "null", "oscilloscope", "owdenoise", "pad",
    "palettegen", "perms", "perspective", "phase", "photosensitivity", "pixelize", "pixscope",
    "pp7", "premultiply_dynamic", "prewitt", "pseudocolor", "pullup", "qp", "random", "readeia608",
    "readvitc", "removegrain", "repeatfields", "reverse", "rgbashift", "roberts", "rotate", "sab",
    "scale", "scdet", "scharr", "scroll", "selectivecolor", "separatefields", "setdar", "setfield",
    "setparams", "setpts", "setrange", "setsar", "settb", "shear", "showpalette", "shuffleframes",
    "shufflepixels", "shuffleplanes", "sidedata", "signalstats", "siti", "smartblur", "sobel",
    "spp", "stereo3d", "super2xsai", "swaprect", "swapuv", "tblend", "telecine", "thistogram",
    "thumbnail", "tile", "tiltandshift", "tinterlace", "tlut2", "tmedian", "tmidequalizer", "tmix",
    "tonemap", "tpad", "transpose", "trim", "unsharp", "untile", "v360", "vaguedenoiser",
    "vectorscope", "vflip", "vfrdet", "vibrance", "vignette", "w3fdif", "waveform", "weave", "xbr",
    "yadif", "yaepblur", "zoompan", "zscale",
});
// clang-format on

// Whether the chain is one linear chain of listed filters whose options
// reach nothing outside the picture. An empty or blank chain passes.
errs::Status CheckPlugin(std::string_view chain);

// Takes a refused filter off a clip that came from elsewhere, keeping the
// reason in filter_refused; a clip whose filter passes is left as it is.
void dropFilter(Clip& c);
// The same for every clip of the timeline; a clip without a filter is not
// written.
void dropFilters(Timeline& t);

// One token of FFmpeg's syntax, read as FFmpeg reads it: quotes and
// backslashes undone, white space trimmed except where quoted or escaped.
struct FFToken {
  std::string tok;
  std::string_view rest;  // from the terminator on, or empty; points into s
  bool open = false;      // a quote was not closed
  bool dangling = false;  // s ended in a lone backslash
};
FFToken ffToken(std::string_view s, std::string_view term);

// The key of a key=value option, as FFmpeg finds it.
struct FFKey {
  std::string key;
  std::string_view rest;  // after the "=", or s unchanged when not ok
  bool ok = false;
};
FFKey ffKey(std::string_view s);

// The options of one filter, quotes and escapes of the chain already undone.
errs::Status checkOptions(std::string_view name, std::string_view opts);

}  // namespace tulvo::engine
