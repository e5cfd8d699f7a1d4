#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/deliver/encoders.h"
#include "internal/testdir/noted_program.h"
#include "internal/testdir/testdir.h"

namespace tulvo::deliver {
namespace {

using ::testing::ExitedWithCode;
using Args = std::vector<std::string>;

// An FFmpeg that succeeds only for the encoders named, after a pause.
std::string fakeFFmpeg(const testdir::TempDir& dir, const std::string& name, const Args& works,
                       double pause = 0) {
  const std::string path = dir / name;
  std::ofstream out(path);
  out << "#!/bin/sh\n";
  if (pause > 0) out << "sleep " << pause << "\n";
  out << "case \" $* \" in\n";
  for (const std::string& w : works) out << "  *\" -c:v " << w << " \"*) exit 0 ;;\n";
  out << "esac\nexit 1\n";
  out.close();
  ::chmod(path.c_str(), 0755);
  return path;
}

std::string joined(const Args& args) {
  std::string out;
  for (const std::string& a : args) out += (out.empty() ? "" : " ") + a;
  return out;
}

// A death test's child reports what did not hold on standard error and
// fails through its exit status.
struct Fails {
  int n = 0;
  void operator()(bool ok, const std::string& what) {
    if (ok) return;
    std::fprintf(stderr, "%s\n", what.c_str());
    ++n;
  }
};

const Args h264Preset = {"-c:v", "libx264", "-preset",   "medium",
                         "-crf", "18",      "-movflags", "+faststart"};

TEST(Hardware, OnlyTheThreeFamiliesAt420AreProbed) {
  testdir::TempDir dir("tulvo-hw");
  testdir::NotedProgram ffmpeg(dir.path, "ffmpeg", fakeFFmpeg(dir, "real", {"*"}));
  struct Case {
    std::string name;
    Args video;
    std::string pix;
  };
  const std::vector<Case> cases = {
      {"no -c:v", {"-crf", "18"}, "yuv420p"},
      {"-c:v last", {"-crf", "18", "-c:v"}, "yuv420p"},
      {"vp9", {"-c:v", "libvpx-vp9"}, "yuv420p"},
      {"dnxhd", {"-c:v", "dnxhd"}, "yuv420p"},
      {"ffv1", {"-c:v", "ffv1"}, "yuv420p"},
      {"prores", {"-c:v", "prores_ks", "-profile:v", "3"}, "yuv420p"},
      {"4:2:2", {"-c:v", "libx264"}, "yuv422p10le"},
      {"4:4:4", {"-c:v", "libx264"}, "yuv444p10le"},
      {"no pixel format", {"-c:v", "libx265"}, ""},
  };
  for (const Case& c : cases) EXPECT_FALSE(Hardware(c.video, c.pix, "").ok) << c.name;
  EXPECT_THAT(ffmpeg.Runs(), ::testing::IsEmpty());
}

int nvencExample() {
  testdir::TempDir dir("tulvo-hw-nvenc");
  testdir::NotedProgram ffmpeg(dir.path, "ffmpeg", fakeFFmpeg(dir, "real", {"h264_nvenc"}));
  Fails fails;
  const HardwareChoice hw = Hardware(h264Preset, "yuv420p", "");
  fails(hw.ok && hw.encoder == "h264_nvenc" && hw.pix == "nv12", "nvenc not chosen");
  fails(joined(hw.args) ==
            "-c:v h264_nvenc -preset p5 -tune hq -rc vbr -cq 18 -b:v 0 -movflags +faststart",
        "arguments: " + joined(hw.args));
  const std::string probe =
      "-v error -nostdin -f lavfi -i testsrc2=s=1280x720:r=24:d=0.25 -pix_fmt nv12 -c:v "
      "h264_nvenc -preset p5 -tune hq -rc vbr -cq 18 -b:v 0 -f null -";
  fails(ffmpeg.Runs() == Args{probe}, "probes: " + joined(ffmpeg.Runs()));
  // Asked again, also with other arguments, the answer comes from memory.
  fails(joined(Hardware(h264Preset, "yuv420p", "").args) == joined(hw.args), "second answer");
  fails(Hardware({"-c:v", "libx264"}, "yuv420p", "6M").ok, "with a bitrate");
  fails(ffmpeg.Runs().size() == 1, "probed again");

  // hevc and av1 probe their three candidates (hevc at both pixel formats),
  // prores none, h264 none again.
  const auto all = HardwareEncoders();
  fails(all == std::map<std::string, std::string>{{"h264", "h264_nvenc"}}, "encoders");
  const Args runs = ffmpeg.Runs();
  fails(runs.size() == 10, "probes: " + std::to_string(runs.size()));
  int p010 = 0;
  for (const std::string& r : runs)
    p010 += r.find("-pix_fmt p010le -c:v hevc_") != std::string::npos;
  fails(p010 == 3, "hevc 10-bit probes: " + std::to_string(p010));
  return fails.n;
}

int laterCandidates() {
  testdir::TempDir dir("tulvo-hw-later");
  testdir::NotedProgram ffmpeg(dir.path, "ffmpeg",
                               fakeFFmpeg(dir, "real", {"hevc_amf", "av1_qsv"}));
  Fails fails;
  // The hevc preset's tag and faststart survive; its vendor and x265
  // settings go with the software encoder.
  const Args hevc = {"-c:v",    "libx265", "-preset",   "medium",       "-crf",
                     "22",      "-tag:v",  "hvc1",      "-x265-params", "log-level=error",
                     "-vendor", "apl0",    "-movflags", "+faststart"};
  const HardwareChoice amf = Hardware(hevc, "yuv420p10le", "");
  fails(amf.ok && amf.encoder == "hevc_amf" && amf.pix == "p010le", "amf not chosen");
  fails(joined(amf.args) ==
            "-c:v hevc_amf -quality quality -rc cqp -qp_i 22 -qp_p 22 -tag:v hvc1 -movflags "
            "+faststart",
        "amf arguments: " + joined(amf.args));
  fails(ffmpeg.Runs().size() == 3, "nvenc and qsv first");

  // A bitrate replaces the rate control, and an old -b:v goes, so it is
  // given once.
  Args withRate = hevc;
  withRate.insert(withRate.end(), {"-b:v", "5M"});
  const HardwareChoice rated = Hardware(withRate, "yuv420p10le", "8M");
  fails(joined(rated.args) ==
            "-c:v hevc_amf -quality quality -b:v 8M -tag:v hvc1 -movflags +faststart",
        "rated arguments: " + joined(rated.args));

  // A rate factor that is no whole number leaves av1's own 28.
  const HardwareChoice av1 = Hardware({"-c:v", "libsvtav1", "-crf", "18.5"}, "yuv420p", "");
  fails(joined(av1.args) == "-c:v av1_qsv -preset slower -global_quality 28",
        "av1: " + joined(av1.args));

  // Every h264 candidate is probed with the bitrate and no rate control.
  const size_t before = ffmpeg.Runs().size();
  fails(!Hardware(h264Preset, "yuv420p", "8M").ok, "h264 works");
  const Args runs = ffmpeg.Runs();
  fails(runs.size() == before + 3, "h264 probes");
  for (size_t i = before; i < runs.size(); ++i) {
    fails(runs[i].find(" -b:v 8M -f null -") != std::string::npos, "no bitrate: " + runs[i]);
    for (const char* rc : {"-rc ", "-cq ", "-global_quality", "-qp_i"})
      fails(runs[i].find(rc) == std::string::npos, "rate control: " + runs[i]);
  }
  return fails.n;
}

int keptOnlyWhenStarted() {
  testdir::TempDir dir("tulvo-hw-kept"), empty("tulvo-hw-empty");
  const std::string path = std::getenv("PATH");
  Fails fails;
  ::setenv("PATH", empty.path.c_str(), 1);
  fails(!hwWorks("h264_nvenc", "nv12", {}), "works without ffmpeg");
  ::setenv("PATH", path.c_str(), 1);
  {
    testdir::NotedProgram ffmpeg(dir.path, "ffmpeg", fakeFFmpeg(dir, "works", {"h264_nvenc"}));
    fails(hwWorks("h264_nvenc", "nv12", {}), "an FFmpeg put in place later is not asked");
    fails(!hwWorks("h264_qsv", "nv12", {}), "qsv works");
    fails(ffmpeg.Runs().size() == 2, "probes");
  }
  // A run that failed is kept like one that worked.
  testdir::NotedProgram ffmpeg(dir / "again", "ffmpeg",
                               fakeFFmpeg(dir, "all", {"h264_nvenc", "h264_qsv"}));
  fails(hwWorks("h264_nvenc", "nv12", {}) && !hwWorks("h264_qsv", "nv12", {}), "answers changed");
  fails(ffmpeg.Runs().empty(), "probed again");

  // Callers at once wait for the one probe.
  testdir::NotedProgram slow(dir / "at-once", "ffmpeg", fakeFFmpeg(dir, "slow", {"av1_amf"}, 0.3));
  bool a = false, b = false;
  std::thread first([&] { a = hwWorks("av1_amf", "nv12", {}); });
  std::thread second([&] { b = hwWorks("av1_amf", "nv12", {}); });
  first.join();
  second.join();
  fails(a && b && slow.Runs().size() == 1, "probed twice at once");
  return fails.n;
}

// Each in a process of its own: the answers are kept for the process.
TEST(HardwareDeathTest, ProbesAndTheirAnswers) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(nvencExample()), ExitedWithCode(0), "");
  EXPECT_EXIT(std::exit(laterCandidates()), ExitedWithCode(0), "");
  EXPECT_EXIT(std::exit(keptOnlyWhenStarted()), ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tulvo::deliver
