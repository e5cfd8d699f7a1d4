/*
 * Checks the plan made from a preset and JSON settings in three stages: its fields and FFmpeg
 * arguments, the bytes its frames take in the pipe, and what ffprobe reads from files encoded with
 * it. The tables run settings through planFor and compare exact argument lists, filter graphs or
 * refusal texts. The frame tests build a plan with planOfPipe, write small canvases and read the
 * bytes back with word and floatAt. The hardware encoder check runs in a child process, because
 * probe answers last as long as the process. The encoding tests need ffmpeg and ffprobe on the
 * search path, and skip a case whose encoder the local ffmpeg lacks.
 */
#include "internal/server/jobs/plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "internal/deliver/hdr.h"
#include "internal/jsonform/record.h"
#include "internal/osproc/run.h"
#include "internal/render/ffmpeg_probes.h"
#include "internal/server/host/projects_fixture_test.h"
#include "internal/testdir/testdir.h"

namespace tulvo::jobs {
namespace {

using Args = std::vector<std::string>;

// JSON that doesn't parse marks the test as failed, but d is still returned. GoogleTest's ASSERT
// macros need a function returning void, so a helper with a result has to use EXPECT.
deliver::Deliver settingsOf(const std::string& json) {
  deliver::Deliver d;
  EXPECT_TRUE(jsonform::fromJSON(json, d)) << json;
  return d;
}

// The plan of a preset with settings given as JSON; "" stands for none.
errs::Result<Plan> planFor(const std::string& preset, const std::string& json) {
  const Preset* p = PresetFor(preset);
  // An unknown preset is a mistake in the test's own table, so it throws instead of passing for
  // one of the refusals under test.
  if (!p) throw std::invalid_argument("no preset " + preset);
  // No settings at all and the settings {} take different paths: the first hands planOf a null
  // pointer, the second a Deliver with its defaults.
  if (json.empty()) return planOf(*p, nullptr);
  const deliver::Deliver d = settingsOf(json);
  // d ends with this return, so the plan handed back must not keep pointers or views into it.
  return planOf(*p, &d);
}

// True when run stands in args as one unbroken stretch in the same order. {"-movflags",
// "+faststart"} is found only where the value directly follows its flag, which is how FFmpeg pairs
// them.
bool holds(const Args& args, const Args& run) {
  return std::search(args.begin(), args.end(), run.begin(), run.end()) != args.end();
}

const Args tags709 = {"-color_primaries", "bt709", "-color_trc",   "bt709",
                      "-colorspace",      "bt709", "-color_range", "tv"};
// The tail of an 8-bit BT.709 graph, without the leading ";[0:v]" that the cases put in front. It
// ends in the label [v], which is what the output maps, so a further filter has to go in before
// those three characters.
const std::string yuv709 =
    "scale=out_color_matrix=bt709:in_range=pc:out_range=tv,format=yuv420p,setparams=color_"
    "primaries=bt709:color_trc=bt709:colorspace=bt709:range=tv[v]";
// Comes before the scaler in the expected YUV graphs fed by a 16-bit pipe. It brings full scale
// 65535 down to 65280, which is 255 × 256, and leaves 0 at 0. The 8-bit graphs don't have it.
const std::string lut16 = "lutrgb=r=val*65280/65535:g=val*65280/65535:b=val*65280/65535,";

TEST(PlanOf, PlansOfPresetsAndSettings) {
  // check receives the finished plan, so a case compares just the fields its settings bear on.
  struct Case {
    std::string preset, settings;
    std::function<void(const Plan&)> check;
  };
  const std::vector<Case> cases = {
      {"prores", "",
       [](const Plan& p) {
         // The empty settings string makes this the plan of the bare preset, with planOf given
         // null.
         EXPECT_EQ(p.preset.video,
                   (Args{"-c:v", "prores_ks", "-profile:v", "3", "-vendor", "apl0"}));
         EXPECT_EQ(p.preset.pix, "yuv422p10le");
         EXPECT_EQ(p.Pipe, "rgb48le");
         EXPECT_TRUE(p.deep);
         EXPECT_EQ(p.format, "mov");
         EXPECT_EQ(p.encoder, "prores_ks");
         EXPECT_EQ(p.tags, tags709);
         EXPECT_EQ(p.graph, ";[0:v]" + lut16 +
                                "scale=out_color_matrix=bt709:in_range=pc:out_range=tv,format="
                                "yuv422p10le,setparams=color_primaries=bt709:color_trc=bt709:"
                                "colorspace=bt709:range=tv[v]");
       }},
      {"h264", R"({"encoder":"software"})",
       [](const Plan& p) {
         EXPECT_EQ(p.Pipe, "rgb24");
         EXPECT_FALSE(p.deep);
         EXPECT_EQ(p.format, "mp4");
         EXPECT_EQ(p.encoder, "libx264");
         EXPECT_EQ(p.graph, ";[0:v]" + yuv709);
         EXPECT_EQ(p.preset.audio, (Args{"-c:a", "aac", "-b:a", "320k", "-ar", "48000"}));
       }},
      {"h264", R"({"codec":"h264","container":"mkv"})",
       [](const Plan& p) {
         // -movflags belongs to the MP4 and MOV muxers, so a change of container to mkv has to
         // take it out of the preset's arguments as well as change the extension and muxer.
         EXPECT_FALSE(holds(p.preset.video, {"-movflags"}));
         EXPECT_EQ(p.preset.ext, "mkv");
         EXPECT_EQ(p.format, "matroska");
         EXPECT_EQ(p.preset.audio, (Args{"-c:a", "aac", "-b:a", "320k", "-ar", "48000"}));
       }},
      {"h264", R"({"codec":"h264","container":"mov"})",
       [](const Plan& p) {
         EXPECT_TRUE(holds(p.preset.video, {"-movflags", "+faststart"}));
         EXPECT_EQ(p.format, "mov");
       }},
      {"h264", R"({"codec":"prores","alpha":true})",
       [](const Plan& p) {
         // Asking for alpha without naming a profile moves ProRes to profile 4, and the pixel
         // format and the pipe both gain a fourth channel. Naming a profile that can't hold alpha
         // is refused instead, as the table of refusals shows.
         EXPECT_TRUE(holds(p.preset.video, {"-profile:v", "4"}));
         EXPECT_EQ(p.preset.pix, "yuva444p10le");
         EXPECT_EQ(p.Pipe, "rgba64le");
         EXPECT_TRUE(p.alpha);
         EXPECT_EQ(p.preset.ext, "mov");
         EXPECT_EQ(p.preset.audio, (Args{"-c:a", "pcm_s24le", "-ar", "48000"}));
       }},
      {"h264", R"({"codec":"dnxhr","profile":"hqx"})",
       [](const Plan& p) {
         EXPECT_EQ(p.preset.video, (Args{"-c:v", "dnxhd", "-profile:v", "dnxhr_hqx"}));
         EXPECT_EQ(p.preset.pix, "yuv422p10le");
         EXPECT_EQ(p.format, "mxf");
       }},
      {"h264", R"({"codec":"vp9","alpha":true})",
       [](const Plan& p) {
         EXPECT_EQ(p.preset.pix, "yuva420p");
         EXPECT_EQ(p.format, "webm");
         EXPECT_EQ(p.preset.audio, (Args{"-c:a", "libopus", "-b:a", "256k", "-ar", "48000"}));
       }},
      {"h264", R"({"bitrate":"20M","encoder":"software"})",
       [](const Plan& p) {
         // The whole list is compared to show that a bitrate stands alone, with no -crf left
         // beside -b:v.
         EXPECT_EQ(p.preset.video, (Args{"-c:v", "libx264", "-preset", "medium", "-movflags",
                                         "+faststart", "-b:v", "20M"}));
       }},
      {"prores", R"({"crf":10,"speed":"fast"})",
       [](const Plan& p) {
         // Quality and speed are appended straight after the ProRes preset's own last argument,
         // "apl0".
         EXPECT_TRUE(holds(p.preset.video, {"apl0", "-crf", "10", "-preset", "fast"}));
       }},
      {"h264", R"({"crf":0,"pix":"yuv444p"})",
       [](const Plan& p) {
         // A crf of 0 is a real request and must reach the encoder. Treating zero as "not set"
         // would lose it.
         EXPECT_TRUE(holds(p.preset.video, {"-crf", "0"}));
         EXPECT_EQ(p.preset.pix, "yuv444p");
         EXPECT_NE(p.graph.find("format=yuv444p,"), std::string::npos) << p.graph;
       }},
      {"h264", R"({"hdr":"hlg"})",
       [](const Plan& p) {
         // HDR moves the h264 preset to 10-bit HEVC. The colours are stated in three places that
         // have to agree: x265's own parameters, the output tags and setparams in the graph.
         EXPECT_EQ(p.preset.video,
                   (Args{"-c:v", "libx265", "-preset", "medium", "-crf", "18", "-tag:v", "hvc1",
                         "-movflags", "+faststart", "-x265-params",
                         "colorprim=bt2020:transfer=arib-std-b67:colormatrix=bt2020nc"}));
         EXPECT_EQ(p.preset.pix, "yuv420p10le");
         EXPECT_EQ(p.Pipe, "rgb48le");
         EXPECT_EQ(p.hdr, "hlg");
         EXPECT_EQ(p.encoder, "libx265");
         EXPECT_EQ(p.tags, (Args{"-color_primaries", "bt2020", "-color_trc", "arib-std-b67",
                                 "-colorspace", "bt2020nc", "-color_range", "tv"}));
         EXPECT_EQ(p.graph, ";[0:v]" + lut16 +
                                "scale=out_color_matrix=bt2020nc:in_range=pc:out_range=tv,format="
                                "yuv420p10le,setparams=color_primaries=bt2020:color_trc=arib-std-"
                                "b67:colorspace=bt2020nc:range=tv[v]");
       }},
      // ProRes's PCM sound can't go into the MP4 the HDR plan makes.
      {"prores", R"({"hdr":"pq","audio_bitrate":"256k"})",
       [](const Plan& p) {
         EXPECT_EQ(p.format, "mp4");
         EXPECT_EQ(p.encoder, "libx265");
         // back() is the value of -x265-params. PQ adds the hdr10 flag, the mastering display and
         // the light levels, which the HLG case above doesn't carry.
         EXPECT_EQ(p.preset.video.back(),
                   "colorprim=bt2020:transfer=smpte2084:colormatrix=bt2020nc:hdr10=1:master-"
                   "display=G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L(10000000,1):"
                   "max-cll=1000,400");
         EXPECT_EQ(p.preset.audio, (Args{"-c:a", "aac", "-b:a", "256k", "-ar", "48000"}));
       }},
      {"h264", R"({"codec":"prores","profile":"4444","alpha":true,"hdr":"pq"})",
       [](const Plan& p) {
         // A codec named in the settings is kept under HDR, whereas the bare prores preset in the
         // case before gives way to libx265 in MP4.
         EXPECT_EQ(p.encoder, "prores_ks");
         EXPECT_EQ(p.Pipe, "rgba64le");
         EXPECT_EQ(p.format, "mov");
       }},
      {"h264", R"({"view":"display_p3","fps":29.97})",
       [](const Plan& p) {
         // Display P3 changes the primaries and the transfer, but the YUV matrix stays bt709, in
         // the tags as in the scaler. An fps of 29.97 becomes the exact fraction 30000/1001, since
         // the rounded decimal would drift from the true rate over a long file.
         EXPECT_EQ(p.tags, (Args{"-color_primaries", "smpte432", "-color_trc", "iec61966-2-1",
                                 "-colorspace", "bt709", "-color_range", "tv"}));
         EXPECT_EQ(p.graph,
                   ";[0:v]scale=out_color_matrix=bt709:in_range=pc:out_range=tv,format=yuv420p,"
                   "setparams=color_primaries=smpte432:color_trc=iec61966-2-1:colorspace=bt709:"
                   "range=tv,fps=30000/1001[v]");
       }},
      {"h264", R"({"fps":25})",
       [](const Plan& p) {
         // substr drops the closing "[v]", three characters, so that fps=25 joins the chain before
         // the output label.
         EXPECT_EQ(p.graph, ";[0:v]" + yuv709.substr(0, yuv709.size() - 3) + ",fps=25[v]");
       }},
      {"h264", R"({"sequence":"exr","scene":"acescg"})",
       [](const Plan& p) {
         // EXR takes planar floats with no YUV step and no colour tags. Its frames are also not
         // ones the GPU helper may pack, so gpuPack is empty.
         EXPECT_EQ(p.Pipe, "gbrpf32le");
         EXPECT_TRUE(p.linear);
         EXPECT_TRUE(p.deep);
         EXPECT_EQ(p.format, "image2");
         EXPECT_TRUE(p.tags.empty());
         EXPECT_EQ(p.graph, ";[0:v]format=gbrpf32le[v]");
         EXPECT_EQ(p.gpuPack(), "");
       }},
      {"h264", R"({"sequence":"exr","alpha":true})",
       [](const Plan& p) {
         EXPECT_EQ(p.Pipe, "gbrapf32le");
         // The expected graph depends on the local ffmpeg. Where it knows alpha modes, the frames
         // are marked premultiplied before the format step, because that is how WriteFrame puts
         // out float planes.
         EXPECT_EQ(p.graph, render::HasAlphaModes()
                                ? ";[0:v]setparams=alpha_mode=premultiplied,format=gbrapf32le[v]"
                                : ";[0:v]format=gbrapf32le[v]");
       }},
      {"h264", R"({"sequence":"png","alpha":true,"fps":12})",
       [](const Plan& p) {
         // The file wants big-endian samples while the pipe stays little-endian. The format filter
         // in the graph swaps the bytes, so WriteFrame needs just one 16-bit byte order.
         EXPECT_EQ(p.preset.pix, "rgba64be");
         EXPECT_EQ(p.Pipe, "rgba64le");
         EXPECT_EQ(p.preset.ext, "png");
         EXPECT_EQ(p.graph, ";[0:v]format=rgba64be,fps=12[v]");
         EXPECT_EQ(p.gpuPack(), "rgba64le");
       }},
      {"h264", R"({"sequence":"jpg"})",
       [](const Plan& p) {
         EXPECT_EQ(p.Pipe, "rgb24");
         EXPECT_FALSE(p.deep);
         EXPECT_EQ(p.preset.video, (Args{"-c:v", "mjpeg", "-q:v", "2"}));
       }},
      {"h264", R"({"codec":"ffv1","pix":"gbrap10le","alpha":true})",
       [](const Plan& p) { EXPECT_EQ(p.graph, ";[0:v]format=gbrap10le[v]"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preset + " " + c.settings);
    auto got = planFor(c.preset, c.settings);
    // A refused plan ends the test here, as there is nothing to check. The message after << is
    // evaluated only on failure, so error() isn't asked of a good result.
    ASSERT_TRUE(got) << got.error().message();
    c.check(*got);
  }
}

// Every refusal, in the order the plan reads the settings: a request with
// several faults hears of the first.
TEST(PlanOf, RefusalsInTheOrderOfTheSteps) {
  // err is the start of the expected message, not the whole of it, so longer explanations can
  // change their ending without touching the table.
  struct Case {
    std::string settings, err;
  };
  // Many rows pair two faults and expect the earlier one, and neighbouring rows overlap so that
  // the order forms a chain: captions before view, view before scene, scene before codec. A new
  // check placed in planOf needs its row at the matching place. Text with further arguments or
  // filter labels in it, such as "20M -f null", is refused rather than passed on.
  const std::vector<Case> cases = {
      {R"({"captions":"ass","view":"aces"})", "captions is srt or vtt, not ass"},
      {R"({"view":"aces","scene":"acescg"})", "view is rec709, srgb or display_p3"},
      {R"({"scene":"acescg","codec":"mpeg2"})", "scene is acescg or aces2065, for an EXR sequence"},
      {R"({"scene":"linear","sequence":"exr"})",
       "scene is acescg or aces2065, for an EXR sequence"},
      {R"({"sequence":"exr","hdr":"pq"})",
       "an HDR delivery is a video file; sequences here are Rec.709"},
      {R"({"sequence":"gif"})", "a sequence is png, tiff, exr, dpx or jpg"},
      {R"({"sequence":"dpx","alpha":true})", "DPX here has no alpha: use EXR, PNG or TIFF"},
      {R"({"sequence":"jpg","alpha":true})", "JPEG has no alpha: use EXR, PNG or TIFF"},
      {R"({"sequence":"png","fps":1000})", "fps is 0 for the timeline's rate"},
      {R"({"sequence":"png","workers":100})", "workers is from 0"},
      {R"({"codec":"mpeg2","crf":99})",
       "a codec is h264, hevc, prores, dnxhr, ffv1, av1 or vp9; or use sequence for image files"},
      {R"({"codec":"dnxhr","profile":"hd"})", "a DNxHR profile is lb, sq, hq, hqx or 444"},
      {R"({"codec":"prores","profile":"ultra"})",
       "a ProRes profile is proxy, lt, standard, hq, 4444 or 4444xq"},
      {R"({"codec":"prores","profile":"hq","alpha":true})",
       "ProRes keeps alpha only in 4444 or 4444xq"},
      {R"({"crf":64,"bitrate":"x"})", "crf is a whole number from 0 to 63"},
      {R"({"crf":-1})", "crf is a whole number from 0 to 63"},
      {R"({"bitrate":"20M -f null","speed":"X"})", "bitrate is"},
      {R"({"speed":"fast,x","pix":"nosuch"})", "speed is"},
      {R"({"speed":"Medium"})", "speed is"},
      {R"({"pix":"yuv420p[v];[0:v]null","container":"avi"})",
       "pix is a pixel format that ffmpeg -pix_fmts lists"},
      {R"({"pix":"nosuch"})", "pix is a pixel format that ffmpeg -pix_fmts lists"},
      {R"({"container":"avi","audio":"wav"})", "a container is mp4, mov, mkv, webm or mxf"},
      {R"({"audio":"wav","engine":"metal"})",
       "audio is aac, pcm16, pcm24, flac, mp3, opus or none"},
      {R"({"audio_bitrate":"1e6","engine":"metal"})", "audio_bitrate is"},
      {R"({"engine":"metal","encoder":"nvenc"})", "engine is gpu or cpu"},
      {R"({"encoder":"nvenc","alpha":true})",
       "encoder is software, or left out for the machine's own when it has one"},
      {R"({"alpha":true,"hdr":"dolby"})",
       "yuv420p can't keep alpha: use ProRes 4444, FFV1, VP9, or an image sequence"},
      {R"({"hdr":"dolby","fps":1000})", "hdr is pq or hlg"},
      {R"({"hdr":"pq","pix":"yuv420p"})", "HDR needs 10 bits or more"},
      {R"({"fps":240.5,"w":9000})", "fps is 0 for the timeline's rate"},
      {R"({"fps":-25})", "fps is 0 for the timeline's rate"},
      {R"({"w":8193,"h":100000})", "w is at most 8192"},
      {R"({"h":100000})", "h is at most 8192"},
      {R"({"loudness":-80})", "loudness is a target from -70 to -5 LUFS"},
      {R"({"loudness":0})", "loudness is a target from -70 to -5 LUFS"},
      {R"({"peak":0.5})", "peak is a ceiling from -9 to 0 dBTP"},
      {R"({"workers":33})", "workers is from 0 (the machine decides) to 32"},
      {R"({"workers":-1})", "workers is from 0 (the machine decides) to 32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    auto got = planFor("h264", c.settings);
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().message().starts_with(c.err)) << got.error().message();
    EXPECT_EQ(got.error().kind(), errs::Kind::invalid);
  }
  // The edges of the bounds pass.
  for (const char* fine :
       {R"({"crf":63,"fps":240,"w":8192,"h":8192})", R"({"loudness":-70,"peak":-9,"workers":32})",
        R"({"loudness":-5,"peak":0,"w":-5,"h":0})"}) {
    // Both ends of the ranges are accepted: crf 63, fps 240, 8192 pixels, loudness -70 and -5,
    // peak -9 and 0. A width of -5 and a height of 0 pass too, so planOf holds these two to an
    // upper bound only.
    auto got = planFor("h264", fine);
    EXPECT_TRUE(got) << fine << ": " << got.error().message();
  }
}

// Pins the pack name and the pixel size together, since both follow from the pipe. The size is
// channels × bytes a channel: 3 × 1 for rgb24, 3 × 2 for rgb48le, 4 × 2 for rgba64le, 3 × 4 and 4
// × 4 for the float planes. HLG shares the 6 bytes of PQ but has no pack name: its canvas holds PQ
// values that WriteFrame still has to convert.
TEST(PlanOf, GPUPackAndPixelBytes) {
  struct Case {
    std::string settings, pack;
    size_t bytes;
  };
  const std::vector<Case> cases = {
      {R"({})", "rgb24", 3},
      {R"({"codec":"ffv1"})", "rgb48le", 6},
      {R"({"hdr":"pq"})", "rgb48le", 6},
      {R"({"hdr":"hlg"})", "", 6},
      {R"({"codec":"vp9","alpha":true})", "rgba64le", 8},
      {R"({"sequence":"exr"})", "", 12},
      {R"({"sequence":"exr","alpha":true})", "", 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    auto got = planFor("h264", c.settings);
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(got->gpuPack(), c.pack);
    EXPECT_EQ(got->PixelBytes(), c.bytes);
  }
}

// Reads a little-endian 16-bit sample; at counts bytes, not samples. The shift binds tighter than
// the or, so the bytes 0x00 0x40 give 0x4000, or 16384.
uint16_t word(const std::vector<uint8_t>& out, size_t at) {
  return static_cast<uint16_t>(out[at] | out[at + 1] << 8);
}

float floatAt(const std::vector<uint8_t>& out, size_t at) {
  float v;
  // Copying the bytes avoids reading a float through a uint8_t pointer, which C++ doesn't allow.
  // The value is taken in the host's byte order, so the f32le checks assume a little-endian
  // machine.
  std::memcpy(&v, out.data() + at, sizeof v);
  return v;
}

// A refused plan fails the test and yields a default Plan, whose pipe is rgb24, so the caller can
// carry on without reading an empty result.
Plan planOfPipe(const std::string& settings) {
  auto p = planFor("h264", settings);
  EXPECT_TRUE(p) << p.error().message();
  return p ? *p : Plan{};
}

TEST(WriteFrame, SixteenBitsClampedAndStraightAlpha) {
  // Two pixels: a bright and a negative colour; then half-covered and
  // uncovered ones.
  const std::vector<float> canvas = {1.5f, 0.5f, -0.2f, 0.25f, 0.1f, 0.0f};
  // Two pixels of three 16-bit samples. Samples are clamped to 0..1, scaled by 65535 and rounded:
  // 0.5 gives 32768 and 0.25, at 16383.75, gives 16384.
  std::vector<uint8_t> out(12);
  planOfPipe(R"({"codec":"ffv1"})").WriteFrame(canvas, nullptr, 2, 1, out);
  EXPECT_EQ(word(out, 0), 65535);
  EXPECT_EQ(word(out, 2), 32768);
  EXPECT_EQ(word(out, 4), 0);
  EXPECT_EQ(word(out, 6), 16384);

  const std::vector<float> alpha = {0.5f, 0.0f};
  // The 0xaa filling shows that the zeros expected of the uncovered pixel are really written, not
  // left over from the buffer.
  out.assign(16, 0xaa);
  planOfPipe(R"({"codec":"vp9","alpha":true})").WriteFrame(canvas, alpha.data(), 2, 1, out);
  // The canvas is premultiplied but this pipe takes straight alpha, so colour is divided by cover
  // first and clamped after.
  EXPECT_EQ(word(out, 0), 65535);  // 1.5 / 0.5, held
  EXPECT_EQ(word(out, 2), 65535);  // 0.5 / 0.5
  EXPECT_EQ(word(out, 4), 0);
  EXPECT_EQ(word(out, 6), 32768);
  // The second pixel starts at byte 8. Its cover is 0, so dividing would be meaningless; colour
  // and alpha both go out as 0 although the canvas holds 0.25 there.
  for (size_t at : {8, 10, 12, 14}) EXPECT_EQ(word(out, at), 0) << "no cover, no colour: " << at;

  out.assign(16, 0);
  planOfPipe(R"({"codec":"vp9","alpha":true})").WriteFrame(canvas, nullptr, 2, 1, out);
  EXPECT_EQ(word(out, 6), 65535) << "no alpha plane is opaque";
  // Opaque means cover 1, so 0.25 is not divided and keeps its 16384.
  EXPECT_EQ(word(out, 8), 16384);
}

TEST(WriteFrame, HLGFromPQ) {
  // SDR white in PQ, and a dark grey.
  const std::vector<float> canvas = {0.58f, 0.58f, 0.58f, 0.1f, 0.2f, 0.3f};
  const std::vector<float> alpha = {1.0f, 0.5f};
  // Builds the expected samples with the same clamp and rounding as the 16-bit pipe, so the
  // comparison can be exact. PQToHLG takes the three channels together, so they can't be converted
  // one by one.
  auto want = [](float r, float g, float b) {
    const deliver::RGB v = deliver::PQToHLG(r, g, b);
    std::vector<uint16_t> words;
    for (float x : v)
      words.push_back(static_cast<uint16_t>(std::clamp(x, 0.0f, 1.0f) * 65535 + 0.5f));
    return words;
  };
  std::vector<uint8_t> out(12);
  planOfPipe(R"({"hdr":"hlg"})").WriteFrame(canvas, nullptr, 2, 1, out);
  const auto white = want(0.58f, 0.58f, 0.58f), grey = want(0.1f, 0.2f, 0.3f);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(word(out, k * 2), white[k]);
    EXPECT_EQ(word(out, 6 + k * 2), grey[k]);
  }

  out.assign(16, 0);
  planOfPipe(R"({"codec":"prores","profile":"4444","alpha":true,"hdr":"hlg"})")
      .WriteFrame(canvas, alpha.data(), 2, 1, out);
  // The second pixel, 0.1, 0.2, 0.3 at cover 0.5, has to be divided to 0.2, 0.4, 0.6 before the
  // HLG conversion. The curve isn't linear, so converting first and dividing afterwards would give
  // other colours.
  const auto straight = want(0.2f, 0.4f, 0.6f);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(word(out, 8 + k * 2), straight[k]);
  // Alpha doesn't go through the curve: 0.5 stays 32768.
  EXPECT_EQ(word(out, 14), 32768);
}

TEST(WriteFrame, FloatPlanesGBRLinearAndScenePremultiplied) {
  const auto& table = deliver::linearTable();
  // Pixels: opaque (R 1.5, G 0, B 0.3), half covered (premultiplied 0.25),
  // uncovered.
  const std::vector<float> canvas = {1.5f, 0.0f, 0.3f, 0.25f, 0.25f, 0.25f, 0.7f, 0.7f, 0.7f};
  const std::vector<float> alpha = {1.0f, 0.5f, 0.0f};
  const size_t n = 3;
  // Float frames are stored plane after plane in the order G, B, R, A, although the canvas is R,
  // G, B by pixel. Plane k of pixel i starts at byte (k × n + i) × 4, so R of pixel 1 is at (2 × 3
  // + 1) × 4 = 28.
  auto plane = [&](const std::vector<uint8_t>& out, int k, size_t i) {
    return floatAt(out, (k * n + i) * 4);
  };
  std::vector<uint8_t> out(n * 16);
  planOfPipe(R"({"sequence":"exr","alpha":true})").WriteFrame(canvas, alpha.data(), 3, 1, out);
  EXPECT_FLOAT_EQ(plane(out, 0, 0), 0.0f);                  // G
  // The table has 4096 steps from 0 to 1, so 0.3 falls at 1228.8 and has to be interpolated. That
  // is why the check allows a small error, where R, held at the last entry, is compared directly.
  EXPECT_NEAR(plane(out, 1, 0), std::pow(0.3, 2.4), 1e-5);  // B, between entries
  EXPECT_FLOAT_EQ(plane(out, 2, 0), table[4096]);           // R, held at 1
  EXPECT_FLOAT_EQ(plane(out, 3, 0), 1.0f);
  // The half-covered pixel is divided to 0.5, made linear and multiplied by its cover again: about
  // 0.189 × 0.5 = 0.095. Making the premultiplied 0.25 linear directly would give about 0.036 and
  // darken soft edges.
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(plane(out, k, 1), table[2048] * 0.5f, 1e-6) << k;
  EXPECT_FLOAT_EQ(plane(out, 3, 1), 0.5f);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(plane(out, k, 2), 0.0f) << k;

  // Scene-referred values keep their range and go out premultiplied.
  Plan scene = planOfPipe(R"({"sequence":"exr","alpha":true,"scene":"acescg"})");
  // It is the render's run that fills this field, so the test sets it by hand; the scene in the
  // settings isn't relied on for it.
  scene.scene = "acescg";
  scene.WriteFrame(canvas, alpha.data(), 3, 1, out);
  // With a scene set, the table isn't used: 1.5 passes unclamped, 0.3 isn't made linear and the
  // premultiplied 0.25 goes out as it is. The uncovered pixel is still cleared to 0.
  EXPECT_FLOAT_EQ(plane(out, 2, 0), 1.5f);
  EXPECT_FLOAT_EQ(plane(out, 1, 0), 0.3f);
  for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(plane(out, k, 1), 0.25f);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(plane(out, k, 2), 0.0f);

  // Without an alpha pipe: three planes, opaque.
  out.assign(n * 12, 0);
  // With no alpha plane the second and third pixels count as opaque, so 0.25 and 0.7 are made
  // linear without a division, and 0.7 is no longer dropped.
  planOfPipe(R"({"sequence":"exr"})").WriteFrame(canvas, nullptr, 3, 1, out);
  EXPECT_NEAR(plane(out, 0, 1), std::pow(0.25, 2.4), 1e-5);
  EXPECT_NEAR(plane(out, 2, 2), std::pow(0.7, 2.4), 1e-5);
}

TEST(WriteFrame, EveryPixelOfEveryRunAndShortBuffersRefused) {
  // 37 × 19 pixels: two whole runs of 256 and a part.
  const int w = 37, h = 19;
  // 703 pixels are 2 × 256 + 191, so a loop that handled whole runs only would leave the last 191
  // unwritten.
  const size_t n = w * h;
  const std::vector<float> canvas(n * 3, 1.0f);
  const std::vector<float> alpha(n, 1.0f);
  for (const char* settings : {R"({})", R"({"codec":"ffv1"})", R"({"codec":"vp9","alpha":true})",
                               R"({"sequence":"exr","alpha":true})"}) {
    SCOPED_TRACE(settings);
    const Plan p = planOfPipe(settings);
    std::vector<uint8_t> out(n * p.PixelBytes(), 0);
    p.WriteFrame(canvas, alpha.data(), w, h, out);
    // White at full cover is 1.0 in every float plane and 0xff in every byte of the integer
    // layouts. The buffer starts at zero, so a skipped pixel shows at its offset.
    if (p.Pipe.ends_with("f32le")) {
      for (size_t at = 0; at < out.size(); at += 4) ASSERT_EQ(floatAt(out, at), 1.0f) << at;
    } else {
      for (size_t at = 0; at < out.size(); ++at) ASSERT_EQ(out[at], 0xff) << at;
    }
    // One byte or one float too few is enough to be refused. alpha is a bare pointer without a
    // length, so a caller has to make sure itself that it covers w × h values.
    std::vector<uint8_t> shorter(n * p.PixelBytes() - 1);
    EXPECT_THROW(p.WriteFrame(canvas, alpha.data(), w, h, shorter), std::length_error);
    EXPECT_THROW(p.WriteFrame(std::span(canvas).first(n * 3 - 1), alpha.data(), w, h, out),
                 std::length_error);
  }
}

// The fixture is here to open a project, whose view and engine NewComp needs.
struct FrameOut : server::testing::HostFixture {};

TEST_F(FrameOut, ThePackedFrameWhenItIsThisOneElseTheCanvas) {
  auto proj = open("proj", "p1", "Frames");
  ASSERT_TRUE(proj);
  auto t = std::make_shared<engine::Timeline>();
  t->fps = 25;
  auto comp = picture::NewComp(proj->View, proj->Eng.load(), t, {.W = 2, .H = 1, .Alpha = true});
  comp->Canvas = {0.25f, 0.25f, 0.25f, 1.0f, 1.0f, 1.0f};
  comp->Alpha = {0.5f, 1.0f};
  // The bytes are set by hand to stand for a packed frame: 2 pixels × 8 bytes, marked as frame 9.
  // The value 7 is nothing this canvas converts to, so the output tells which source was used.
  comp->Packed.assign(16, 7);
  comp->PackedF = 9;
  const Plan p = planOfPipe(R"({"codec":"vp9","alpha":true})");
  std::vector<uint8_t> out(16);
  p.frameOut(*comp, 9, comp->Canvas, out);
  EXPECT_EQ(out, comp->Packed);

  // Two ways for the packed bytes not to fit. Frame 10 is asked for while they hold frame 9; then
  // frame 9 is asked for with 8 bytes where this pipe needs 16. The order matters, as the second
  // round shrinks the buffer. Both fall back to the canvas, where 0.25 / 0.5 gives 32768.
  for (int64_t f : {10, 9}) {
    if (f == 9) comp->Packed.assign(8, 7);  // packed, but not in this layout
    out.assign(16, 0);
    p.frameOut(*comp, f, comp->Canvas, out);
    EXPECT_EQ(word(out, 0), 32768) << "straight colour from the compositor's alpha";
    EXPECT_EQ(word(out, 6), 32768);
    EXPECT_EQ(word(out, 14), 65535);
  }
}

// In a process of its own, with an ffmpeg first on the search path whose
// h264_nvenc encodes: the hardware probe's answers last for the process.
int hardwareH264() {
  testdir::TempDir dir("tulvo-plan-hw");
  const std::string fake = dir / "ffmpeg";
  // The stream is a temporary, so the script is written out and closed by the end of this
  // statement, before anything runs it. The spaces around $* let the pattern match the encoder as
  // a whole argument. Every other call exits with 1, so no other encoder seems to work. The script
  // uses shell built-ins only, as the new PATH holds nothing but this folder.
  std::ofstream(fake)
      << "#!/bin/sh\ncase \" $* \" in *' -c:v h264_nvenc '*) exit 0 ;; esac\nexit 1\n";
  // A newly written file isn't executable, and without that permission the probe couldn't start
  // it.
  std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
  ::setenv("PATH", dir.path.c_str(), 1);
  int faults = 0;
  // Faults are counted and printed instead of checked with EXPECT, because the result leaves the
  // child process as its exit code.
  auto expect = [&](bool ok, std::string_view what) {
    if (ok) return;
    ++faults;
    std::cerr << "wrong: " << what << "\n";
  };
  auto plain = planFor("h264", "");
  expect(
      plain && plain->encoder == "h264_nvenc" && plain->preset.pix == "nv12" &&
          plain->preset.video == Args{"-c:v", "h264_nvenc", "-preset", "p5", "-tune", "hq", "-rc",
                                      "vbr", "-cq", "18", "-b:v", "0", "-movflags", "+faststart"} &&
          plain->graph.find("format=nv12,") != std::string::npos,
      "the preset");
  // A bitrate replaces the whole quality group, "-rc vbr -cq 18 -b:v 0", in its place before
  // -movflags.
  auto rate = planFor("h264", R"({"bitrate":"20M"})");
  expect(rate && rate->preset.video == Args{"-c:v", "h264_nvenc", "-preset", "p5", "-tune", "hq",
                                            "-b:v", "20M", "-movflags", "+faststart"},
         "the bitrate");
  // Asking for the software encoder, a quality, a speed or alpha keeps it.
  for (const char* settings : {R"({"encoder":"software"})", R"({"crf":18})", R"({"speed":"slow"})",
                               R"({"codec":"h264","container":"mkv"})"}) {
    auto kept = planFor("h264", settings);
    // The mkv row is the contrast: a change of container leaves the encoder's arguments usable, so
    // the hardware encoder stays. The other rows ask for something that goes back to libx264.
    const bool hardware = std::string(settings).find("mkv") != std::string::npos;
    expect(kept && kept->encoder == (hardware ? "h264_nvenc" : "libx264"), settings);
  }
  // No hardware encoder of another family.
  auto hevc = planFor("hevc", "");
  // The script refuses to encode HEVC, so a working H.264 encoder must not be taken as proof for
  // the whole machine.
  expect(hevc && hevc->encoder == "libx265", "hevc");
  return faults;
}

TEST(PlanOfDeathTest, AWorkingHardwareEncoderTakesTheSoftwareOnesPlace) {
  // The threadsafe style starts the test program afresh for the child instead of only forking it.
  // A plain fork would inherit probe answers that earlier tests had already stored, and the fake
  // ffmpeg would never be asked.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(hardwareH264()), ::testing::ExitedWithCode(0), "");
}

// What ffprobe reads of the file a plan makes from frames WriteFrame wrote.
struct Encoded {
  // These three are the input: the case's name in the test listing, and what planFor is given. The
  // strings below are the expected readings; an empty one means that ffprobe doesn't report that
  // entry.
  std::string name, preset, settings;
  std::string codec, profile, pix, primaries, transfer, matrix, audio;
  int frames = 5;
  std::string rate = "25/1";
  bool alphaTag = false;  // VP9 keeps its alpha beside the picture
};

// GoogleTest finds this by its name and the argument's type. Without it, a failing case would be
// shown as the raw bytes of the struct.
void PrintTo(const Encoded& e, std::ostream* os) { *os << e.name; }

// Decoders read some formats their own way: ProRes 4444 as 12 bits, a
// DPX as linear GBR, a JPEG's matrix as BT.601.
class PlanEncodes : public ::testing::TestWithParam<Encoded> {};

// Runs a program and returns what it printed. A failed run marks the test as failed with that text
// but doesn't stop it, so a broken encode is followed by complaints from ffprobe too; the first
// message is the one to read.
std::string output(const std::vector<std::string>& args, const std::string& program = "ffmpeg") {
  auto ran = osproc::CombinedOutput({}, osproc::ProbeTime, program, args);
  EXPECT_TRUE(ran.status) << program << ": " << ran.output;
  return ran.output;
}

TEST_P(PlanEncodes, FFprobeReadsWhatThePlanSays) {
  const Encoded& e = GetParam();
  auto made = planFor(e.preset, e.settings);
  ASSERT_TRUE(made) << made.error().message();
  const Plan& p = *made;
  // Static, so ffmpeg is asked for its encoders once in the process rather than for each case.
  static const std::string encoders = output({"-hide_banner", "-encoders"});
  // The spaces make the name match as a whole word: libx264 must not be found inside libx264rgb.
  if (encoders.find(" " + p.encoder + " ") == std::string::npos)
    GTEST_SKIP() << "this ffmpeg has no " << p.encoder;

  testdir::TempDir dir("tulvo-plan-encodes");
  constexpr int w = 320, h = 180, frames = 5;
  const size_t n = w * h;
  std::vector<float> canvas(n * 3), alpha(n);
  std::vector<uint8_t> frame(n * p.PixelBytes());
  {
    // The inner block closes the stream, so the last frames are on disk before ffmpeg opens the
    // file.
    std::ofstream raw(dir / "frames.raw", std::ios::binary);
    for (int f = 0; f < frames; ++f) {
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const size_t i = y * w + x;
          // The left half is half covered and the colours below are multiplied by that cover, as
          // WriteFrame expects. Red rises across, green down and blue from frame to frame. The
          // float comes first in each product, so the division isn't a whole-number one: x = 80
          // gives 0.5 × 80 / 320 = 0.125.
          alpha[i] = x < w / 2 ? 0.5f : 1.0f;
          canvas[i * 3] = alpha[i] * x / w;
          canvas[i * 3 + 1] = alpha[i] * y / h;
          canvas[i * 3 + 2] = alpha[i] * f / frames;
        }
      p.WriteFrame(canvas, alpha.data(), w, h, frame);
      raw.write(reinterpret_cast<const char*>(frame.data()), frame.size());
    }
  }
  // Raw video has no header, so layout, size and rate have to be given before -i. The size is
  // spelled out and must be kept in step with w and h above.
  std::vector<std::string> args = {
      "-nostdin", "-v", "error",   "-y", "-f", "rawvideo", "-pix_fmt",
      p.Pipe,     "-s", "320x180", "-r", "25", "-i",       dir / "frames.raw"};
  // Image sequences hold no sound. For a video, the 0.2 seconds of tone match 5 frames at 25 a
  // second.
  const bool sound = p.seq.empty() && !p.preset.audio.empty();
  if (sound)
    args.insert(args.end(),
                {"-f", "lavfi", "-t", "0.2", "-i", "sine=frequency=440:sample_rate=48000"});
  // The graph starts with ";" because it is made to follow another part of a filter graph. Here it
  // stands alone, so that character is cut off.
  args.insert(args.end(), {"-filter_complex", p.graph.substr(1), "-map", "[v]"});
  if (sound) args.insert(args.end(), {"-map", "1:a"});
  args.insert(args.end(), p.preset.video.begin(), p.preset.video.end());
  args.insert(args.end(), {"-pix_fmt", p.preset.pix});
  args.insert(args.end(), p.tags.begin(), p.tags.end());
  if (sound) args.insert(args.end(), p.preset.audio.begin(), p.preset.audio.end());
  // A sequence needs a numbered pattern for its files. With the start number 100, the first one is
  // frame.000100, the name probed further down.
  const std::string file =
      p.seq.empty() ? dir / ("out." + p.preset.ext) : dir / ("frame.%06d." + p.preset.ext);
  args.insert(args.end(), {"-f", p.format});
  if (!p.seq.empty()) args.insert(args.end(), {"-start_number", "100"});
  args.push_back(file);
  output(args);

  const std::string probed = p.seq.empty() ? file : dir / ("frame.000100." + p.preset.ext);
  // -count_frames makes ffprobe decode the stream, without which nb_read_frames has no value. -v
  // error keeps the log out of the text, which has to parse as JSON.
  auto read = nlohmann::json::parse(output(
      {"-v", "error", "-count_frames", "-show_entries",
       "stream=codec_type,codec_name,profile,pix_fmt,color_primaries,color_transfer,color_space,"
       "nb_read_frames,r_frame_rate:stream_tags",
       "-of", "json", probed},
      "ffprobe"));
  nlohmann::json video, audio;
  // Sorts the streams by type, not position. With no sound in the file, audio stays null; contains
  // is false on null, so text gives an empty string to match the case's empty audio.
  for (const auto& s : read["streams"]) (s["codec_type"] == "video" ? video : audio) = s;
  auto text = [](const nlohmann::json& j, const char* key) {
    return j.contains(key) ? j[key].get<std::string>() : std::string();
  };
  EXPECT_EQ(text(video, "codec_name"), e.codec);
  EXPECT_EQ(text(video, "profile"), e.profile);
  EXPECT_EQ(text(video, "pix_fmt"), e.pix);
  EXPECT_EQ(text(video, "color_primaries"), e.primaries);
  EXPECT_EQ(text(video, "color_transfer"), e.transfer);
  EXPECT_EQ(text(video, "color_space"), e.matrix);
  EXPECT_EQ(text(audio, "codec_name"), e.audio);
  if (p.seq.empty()) {
    EXPECT_EQ(text(video, "nb_read_frames"), std::to_string(e.frames));
    EXPECT_EQ(text(video, "r_frame_rate"), e.rate);
  } else {
    // A probe of one image can't tell how long the sequence is, so the written files are counted
    // instead. The raw input lies in the same folder as frames.raw, which the prefix "frame."
    // leaves out.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path))
      files += entry.path().filename().string().starts_with("frame.") ? 1 : 0;
    EXPECT_EQ(files, e.frames);
  }
  // The tag is what shows VP9's alpha, as the decoded format reads plain yuv420p. contains has to
  // come first: indexing a missing key of this non-const value would add it.
  EXPECT_EQ(video.contains("tags") && text(video["tags"], "alpha_mode") == "1", e.alphaTag);
}

// The 50 fps case expects 10 frames because the fps filter repeats each of the 5 to keep the
// length of 0.2 seconds. hdr_pq_from_prores reads as profile Rext since the preset's 4:2:2 format
// is kept when the encoder becomes libx265. Names go into the test names, so they must be unique
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    CodecsAndSequences, PlanEncodes,
    ::testing::Values(
        Encoded{"h264", "h264", R"({"encoder":"software"})", "h264", "High", "yuv420p", "bt709",
                "bt709", "bt709", "aac"},
        Encoded{"h264_50fps", "h264", R"({"encoder":"software","fps":50})", "h264", "High",
                "yuv420p", "bt709", "bt709", "bt709", "aac", 10, "50/1"},
        Encoded{"display_p3", "h264", R"({"encoder":"software","view":"display_p3"})", "h264",
                "High", "yuv420p", "smpte432", "iec61966-2-1", "bt709", "aac"},
        Encoded{"prores", "prores", "", "prores", "HQ", "yuv422p10le", "bt709", "bt709", "bt709",
                "pcm_s24le"},
        Encoded{"prores_alpha", "prores", R"({"codec":"prores","alpha":true})", "prores", "4444",
                "yuva444p12le", "bt709", "bt709", "bt709", "pcm_s24le"},
        Encoded{"dnxhr_mxf", "h264", R"({"codec":"dnxhr"})", "dnxhd", "DNXHR HQ", "yuv422p",
                "bt709", "bt709", "bt709", "pcm_s24le"},
        Encoded{"vp9_alpha", "h264", R"({"codec":"vp9","alpha":true})", "vp9", "Profile 0",
                "yuv420p", "bt709", "bt709", "bt709", "opus", 5, "25/1", true},
        Encoded{"ffv1", "h264", R"({"codec":"ffv1"})", "ffv1", "", "yuv444p10le", "bt709", "bt709",
                "bt709", "pcm_s24le"},
        Encoded{"av1", "h264", R"({"codec":"av1","speed":"12"})", "av1", "Main", "yuv420p10le",
                "bt709", "bt709", "bt709", "aac"},
        Encoded{"hdr_pq", "hevc", R"({"hdr":"pq"})", "hevc", "Main 10", "yuv420p10le", "bt2020",
                "smpte2084", "bt2020nc", "aac"},
        Encoded{"hdr_hlg", "h264", R"({"hdr":"hlg"})", "hevc", "Main 10", "yuv420p10le", "bt2020",
                "arib-std-b67", "bt2020nc", "aac"},
        Encoded{"hdr_pq_from_prores", "prores", R"({"hdr":"pq"})", "hevc", "Rext", "yuv422p10le",
                "bt2020", "smpte2084", "bt2020nc", "aac"},
        Encoded{"png", "h264", R"({"sequence":"png"})", "png", "", "rgb48be", "", "", "", ""},
        Encoded{"png_alpha", "h264", R"({"sequence":"png","alpha":true})", "png", "", "rgba64be",
                "", "", "", ""},
        Encoded{"tiff", "h264", R"({"sequence":"tiff"})", "tiff", "", "rgb48le", "", "", "", ""},
        Encoded{"exr_alpha", "h264", R"({"sequence":"exr","alpha":true})", "exr", "", "gbrapf32le",
                "", "", "", ""},
        Encoded{"dpx", "h264", R"({"sequence":"dpx"})", "dpx", "", "gbrp10le", "", "linear", "gbr",
                ""},
        Encoded{"jpg", "h264", R"({"sequence":"jpg"})", "mjpeg", "Baseline", "yuvj444p", "", "",
                "bt470bg", ""}),
    [](const ::testing::TestParamInfo<Encoded>& info) { return info.param.name; });

}  // namespace
}  // namespace tulvo::jobs
