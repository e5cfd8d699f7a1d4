/*
 * Turns one media file into a source record with its cache files. MakeSource first reaches the
 * file with a timed read, then probes it with ffprobe, and only then makes the cache folder and
 * starts the ffmpeg runs. A film's proxy, its look and its sound run side by side on threads of
 * their own, while a still takes its two pictures in turn and a file without a picture needs the
 * sound alone. One stop token, fed by the caller and by a time limit, reaches them through linked
 * stop sources. Steps puts the overlapping progress back into a fixed order, and a failure after
 * the folder is made goes through a helper that waits for running sound work where there is some
 * and deletes the folder.
 */
#include "internal/server/projects/import_one.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "internal/engine/session/engine.h"
#include "internal/jsonform/record.h"
#include "internal/osproc/run.h"
#include "internal/project/cache_dir.h"
#include "internal/project/caption.h"
#include "internal/project/ff.h"
#include "internal/project/ff_stream.h"
#include "internal/project/longest_hold.h"
#include "internal/project/look_at.h"
#include "internal/project/media_names.h"
#include "internal/project/probe.h"
#include "internal/project/rates.h"
#include "internal/project/stamp.h"
#include "internal/project/tags.h"
#include "internal/project/timecode.h"
#include "internal/project/to_sdr.h"
#include "internal/project/wave.h"
#include "internal/safefile/write.h"
#include "internal/server/projects/import_fault.h"
#include "internal/server/projects/imports.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::server {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The longest an import may take before its work is stopped.
constexpr std::chrono::hours importTime{4};
// A first read takes one block, enough to wake a sleeping drive.
constexpr size_t firstBlock = 4096;
// A still lasts this long on a timeline.
constexpr double stillSeconds = 5;
// A still's long side at most.
constexpr int stillSide = 2560;

// The one error for a stop, given both by Reach and by the probe, so a stopped import reads the
// same from either place.
errs::Error cancelled() { return errs::Error(errs::Kind::cancelled, "context canceled"); }

// Stops the import's work when the caller stops it or when importTime has
// passed since it began.
class ImportClock {
 public:
  // A caller that has already stopped runs the callback inside this constructor, which works
  // because all_ is built before onCaller_.
  explicit ImportClock(std::stop_token caller)
      : onCaller_(caller, [this] { all_.request_stop(); }), timer_([this](std::stop_token done) {
          // The mutex and condition variable serve only as a sleep that can be interrupted. The
          // predicate is always false, so the wait ends on the timer's own stop or after
          // importTime, and the check that follows tells the two apart: only a wait that ran out
          // stops the work.
          std::mutex mu;
          std::unique_lock lock(mu);
          std::condition_variable_any().wait_for(lock, done, importTime, [] { return false; });
          if (!done.stop_requested()) all_.request_stop();
        }) {}
  std::stop_token token() const { return all_.get_token(); }

 private:
  // The order of these members matters. Members are destroyed from the last to the first, so
  // timer_ is stopped and joined and onCaller_ is unhooked while all_, which both of them use,
  // still exists.
  std::stop_source all_;
  std::stop_callback<std::function<void()>> onCaller_;
  std::jthread timer_;
};

// What firstRead's thread found, shared with a caller that may be gone.
struct ReadOutcome {
  // Guards ended and code. The reading thread writes both under it before it notifies, so a waiter
  // that sees ended also sees the matching code.
  std::mutex mu;
  std::condition_variable_any done;
  bool ended = false;
  std::error_code code;
};

// How the first read went: silent means the wait ran out, stopped means the import was stopped
// while waiting, and failed comes with an error code.
enum class Reached { read, failed, silent, stopped };

// Opens and reads the path on a detached thread and waits for the outcome up to the given time. A
// read that has ended counts even if a stop came as well, because the wait returns the predicate's
// value. The code is set only for read and failed.
Reached firstRead(std::stop_token stop, const std::string& path, std::chrono::nanoseconds wait,
                  std::error_code& code) {
  // Shared ownership lets the detached thread finish late: it may write its outcome long after
  // this function has returned, so it must not refer to anything on this stack. The path is copied
  // into it for the same reason.
  auto outcome = std::make_shared<ReadOutcome>();
  try {
    std::thread([outcome, path] {
      std::error_code ec;
      // A plain open: a drive that does not answer must hold this thread,
      // not the import, and show as silence.
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
      // errno is taken at once, before another call can change it.
      if (fd < 0) {
        ec.assign(errno, std::generic_category());
      } else {
        char block[firstBlock];
        // An interrupted read is tried again. A result of 0, from an empty file, is no error here
        // and counts as reached; such a file is left for the probe to judge.
        ssize_t got;
        do got = ::read(fd, block, sizeof block);
        while (got < 0 && errno == EINTR);
        if (got < 0) ec.assign(errno, std::generic_category());
        ::close(fd);
      }
      std::lock_guard lock(outcome->mu);
      outcome->ended = true;
      outcome->code = ec;
      outcome->done.notify_all();
    }).detach();
  } catch (const std::system_error& e) {
    // Starting a thread can itself fail when the system has no room for one. That is reported like
    // a failed read.
    code = e.code();
    return Reached::failed;
  }
  std::unique_lock lock(outcome->mu);
  if (outcome->done.wait_for(lock, stop, wait, [&] { return outcome->ended; })) {
    code = outcome->code;
    return code ? Reached::failed : Reached::read;
  }
  return stop.stop_requested() ? Reached::stopped : Reached::silent;
}

// The folder stands for the drive in the hung and markHung hooks, so files in one folder share a
// verdict and those in its subfolders do not.
std::string folderOf(const std::string& path) { return fs::path(path).parent_path().string(); }

// An id that is its own slug: letters, digits and underscores, with no
// underscore at either end. Only such an id names a folder under cache/.
bool ownSlug(std::string_view id) { return !id.empty() && projects::NotID(id) == id; }

// Reads a whole text as one finite number. Trailing characters refuse it, so "25/1" and "N/A" give
// nothing, and the finite check turns away "inf" and "nan", which from_chars accepts.
std::optional<double> number(std::string_view raw) {
  const std::string text = textfmt::TrimSpace(raw);
  double v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v))
    return std::nullopt;
  return v;
}

// For places where an absent or unreadable number may count as zero, such as durations, which are
// then tested with > 0.
double numberOr0(std::string_view text) { return number(text).value_or(0); }

// Prefix matching covers a whole family of pixel formats with one entry: "yuva" takes in yuva420p
// and yuva444p10le alike.
bool startsWithAny(std::string_view s, std::initializer_list<std::string_view> heads) {
  for (auto h : heads)
    if (s.starts_with(h)) return true;
  return false;
}

// Cuts at the last dot only, so "a.b.mov" becomes "a.b", and a name without a dot stays whole.
std::string baseStem(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// What the probe says, put to the source; the parts later steps need.
struct Facts {
  // These are positions in the probe's stream list, and ffmpeg is later given them as "0:<index>".
  int picture = -1, sound = -1;  // stream indexes, -1 for none
  double duration = 0;
  bool alpha = false;
};

// Hands back the output and puts the run's result in status, so that the caller can tell a stop, a
// timeout and a refused file apart.
std::string ffprobeOut(std::stop_token stop, const std::string& path, errs::Status& status) {
  osproc::Ran ran = osproc::Output(stop, osproc::ProbeTime, "ffprobe",
                                   {"-v", "error", "-print_format", "json", "-show_streams",
                                    "-show_format", project::FileArg(path)});
  status = ran.status;
  return std::move(ran.output);
}

// Reads the file's facts into src (the probe's steps), or why it cannot come in.
errs::Result<Facts> probeInto(std::stop_token stop, const ImportFile& file, double projectRate,
                              engine::Source& src) {
  errs::Status ran;
  const std::string out = ffprobeOut(stop, file.path, ran);
  if (!ran) {
    // The stop is looked at first because a stopped ffprobe fails too, and would otherwise be
    // blamed on the file. A run that hit its deadline is put down to the drive, since the first
    // read has already shown the file can be opened.
    if (stop.stop_requested()) return cancelled();
    if (ran.error().kind() == errs::Kind::deadline) return DriveSilent();
    return Unread(file.path, NotPicture());
  }
  errs::Result<project::Probe> read = project::ReadProbe(out);
  if (!read) return read.error();
  const project::Probe& probe = *read;

  Facts facts;
  for (size_t i = 0; i < probe.Streams.size(); ++i) {
    const auto& s = probe.Streams[i];
    // The first stream of each kind wins. Attached pictures (Pic not 0) are passed over, so a song
    // with cover art has no picture and comes in as sound.
    if (facts.picture < 0 && s.Type == "video" && s.Pic == 0) facts.picture = int(i);
    if (facts.sound < 0 && s.Type == "audio") facts.sound = int(i);
  }
  if (facts.picture < 0 && facts.sound < 0)
    return Unread(file.path,
                  ImportFault("unreadable", "there is no picture or sound in this file"));
  facts.duration = numberOr0(probe.Format.Duration);
  std::map<std::string, std::string> tags = probe.Format.Tags;

  if (facts.picture >= 0) {
    const auto& v = probe.Streams[facts.picture];
    // emplace keeps a key that is already there, so the container's tags win over the picture
    // stream's.
    for (const auto& [k, val] : v.Tags) tags.emplace(k, val);
    src.w = v.Width;
    src.h = v.Height;
    src.codec = v.Codec;
    if (!v.Profile.empty() && v.Profile != "unknown") src.codec += " " + v.Profile;
    // The last turn in the side data that isn't zero is taken, and a rotate tag that isn't zero
    // overrides it.
    double turn = 0;
    for (double r : v.Side)
      if (r != 0) turn = r;
    if (auto rotate = number(project::Tag(v.Tags, {"rotate"})); rotate && *rotate != 0)
      turn = *rotate;
    // Only odd quarter turns swap the sides: -90 gives 90 % 180 = 90 and 270 gives 90 as well,
    // while 180 gives 0 and leaves them.
    if (int64_t(std::fabs(turn)) % 180 == 90) std::swap(src.w, src.h);
    // The average rate is preferred and the base rate is the fallback. When neither lies between 0
    // and 1000, src.fps keeps the project's rate that MakeSource put there.
    const double avg = project::Ratio(v.Rate), base = project::Ratio(v.RRate);
    if (avg > 0 && avg < 1000)
      src.fps = project::SnapRate(avg);
    else if (base > 0 && base < 1000)
      src.fps = project::SnapRate(base);
    // The rate counts as variable when the two differ by more than 1 % of the base: 24 against 30
    // differs by 6, well over 0.3, while 29.97 against 30 does not.
    src.vfr = avg > 0 && base > 0 && std::fabs(avg - base) > 0.01 * base;
    // The picture stream's own length replaces the container's, which may be longer because of the
    // sound.
    if (double d = numberOr0(v.Duration); d > 0) facts.duration = d;
    if (v.Transfer == "smpte2084")
      src.transfer = "pq";
    else if (v.Transfer == "arib-std-b67")
      src.transfer = "hlg";
    // Files that name no colour space are guessed by codec: 601 for the JPEG family, 709 for
    // everything else.
    if (v.Space == "bt2020nc" || v.Space == "bt2020c")
      src.matrix = "2020";
    else if (v.Space == "bt470bg" || v.Space == "smpte170m")
      src.matrix = "601";
    else if (v.Space.empty())
      src.matrix = v.Codec.find("jpeg") != std::string::npos ? "601" : "709";
    else
      src.matrix = "709";
    facts.alpha = startsWithAny(v.PixFmt, {"yuva", "rgba", "bgra", "argb", "abgr", "gbrap", "ya8",
                                           "ya16", "rgba64", "pal8"});
    // Stays 0 when the container gives no frame count, as Matroska does.
    int64_t count = 0;
    if (auto n = number(v.Frames)) count = int64_t(*n);
    const std::string& format = probe.Format.Name;
    // A still is known by its name, by an image demuxer, or by having fewer than two counted
    // frames and less than 0.05 s. A single frame at 25 fps lasts 0.04 s and so counts as a still.
    if (project::IsStill(file.path) || format.find("image2") != std::string::npos ||
        format.ends_with("_pipe") || (count < 2 && facts.duration < 0.05)) {
      src.still = true;
      src.fps = projectRate;
      src.vfr = false;
    } else if (!src.vfr && count > 0 && std::fabs(double(count) - src.fps * facts.duration) < 3) {
      src.frames = count;
    }
  }
  if (facts.sound >= 0) {
    const auto& a = probe.Streams[facts.sound];
    src.channels = a.Channels;
    // The sound's length is used only when neither the container nor the picture gave one.
    if (facts.duration <= 0)
      if (auto d = number(a.Duration)) facts.duration = *d;
  }

  // A still gets its fixed length at the project's rate, so at 25 fps it has 5 * 25 = 125 frames.
  // A sound without a picture is counted at the project's rate too, because src.fps was never
  // changed.
  if (src.still)
    src.frames = textfmt::Round(stillSeconds * projectRate);
  else if (src.frames == 0)
    src.frames = project::FramesIn(facts.duration, src.fps);
  // Later steps divide by the length and seek within it, so at least one frame is required. A
  // sound of 0.02 s at 25 fps is half a frame and ends here.
  if (src.frames < 1) return errs::Error(errs::Kind::invalid, "this file is too short to use");

  std::vector<std::string> who = project::Uniq(
      {project::Tag(tags, {"com.apple.quicktime.make", "make", "com.android.manufacturer"}),
       project::Tag(tags, {"com.apple.quicktime.model", "model", "com.android.model"})});
  for (const std::string& w : who) src.camera += (src.camera.empty() ? "" : " ") + w;
  src.shot = project::Tag(tags, {"com.apple.quicktime.creationdate", "creation_time", "date"});
  // A still takes no timecode. The text is read at src.fps, so this has to come after the rate is
  // settled.
  if (std::string tc = project::Tag(tags, {"timecode"}); !tc.empty() && !src.still)
    src.tc = project::TCSeconds(tc, src.fps);
  return facts;
}

// Progress of the steps in their order, however the work beneath them
// overlaps: a step's own progress shows only once the steps before it
// are done.
class Steps {
 public:
  // The count is what progress is divided by. With 4 steps, a film with sound goes from 0 to 0.25
  // while the proxy is made.
  Steps(MakeHooks& hooks, int count) : hooks_(hooks), count_(count) {}
  void set(const std::string& step, double done) {
    // The hook is called with the lock held, so that reports from the picture's and the sound's
    // threads arrive one at a time and in the order they were taken.
    std::lock_guard lock(mu_);
    step_ = step;
    if (hooks_.set) hooks_.set(step, done / count_);
  }
  // Progress f of a run that counts from done steps, shown while the
  // current step text stays.
  void during(double done, double f) {
    std::lock_guard lock(mu_);
    if (hooks_.set) hooks_.set(step_, (done + f) / count_);
  }

 private:
  MakeHooks& hooks_;
  int count_;
  std::mutex mu_;
  std::string step_;
};

// The sound's progress, held back until the steps before it are done.
class HeldProgress {
 public:
  HeldProgress(Steps& steps, double from) : steps_(steps), from_(from) {}
  // Keeps the newest value even while hidden, so that show can catch up at once. The lock is held
  // while calling into steps_, and Steps never calls back here, so the two locks are taken in one
  // order only.
  void report(double f) {
    std::lock_guard lock(mu_);
    last_ = f;
    if (shown_) steps_.during(from_, f);
  }
  void show() {
    std::lock_guard lock(mu_);
    shown_ = true;
    // A last_ of -1 means nothing was reported yet, so there is nothing to show. With 4 steps and
    // sound that is half done, this shows (2 + 0.5) / 4 = 0.625.
    if (last_ >= 0) steps_.during(from_, last_);
  }

 private:
  Steps& steps_;
  double from_;
  std::mutex mu_;
  bool shown_ = false;
  double last_ = -1;
};

// One import's cache folder under its two names: dir for the programs that write there, url for
// what the source record keeps.
struct Cache {
  std::string dir;  // absolute
  std::string url;  // "cache/<folder>"
  std::string file(const std::string& name) const { return dir + "/" + name; }
  std::string urlOf(const std::string& name) const { return url + "/" + name; }
};

// Makes a stereo AAC copy at 48 kHz and then draws the waveform from that copy, not from the
// original, so the peaks line up with the sound that is played. The second step therefore needs
// the first one's file.
errs::Status soundWork(std::stop_token stop, const std::string& path, int stream, double seconds,
                       const Cache& cache, const std::function<void(double)>& progress) {
  errs::Status copied =
      project::FFWatch(stop, progress,
                       {"-i", project::FileArg(path), "-map", fmt::format("0:{}", stream), "-vn",
                        "-c:a", "aac", "-b:a", "192k", "-ar", "48000", "-ac", "2", "-movflags",
                        "+faststart", project::FileArg(cache.file("audio.m4a"))},
                       seconds);
  if (!copied) return errs::Error("the sound could not be read", "", copied.error());
  return project::Wave(stop, cache.file("audio.m4a"), cache.file("wave.json"));
}

// The proxy's encoding: at the rate, a keyframe every gop frames, BT.709.
std::vector<std::string> proxyOutput(const std::string& rate, int64_t gop, const std::string& out) {
  // clang-format off
  return {"-r", rate, "-fps_mode", "cfr",
          "-c:v", "libx264", "-preset", "veryfast", "-crf", "20", "-g", std::to_string(gop),
          "-an",
          "-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709",
          "-movflags", "+faststart", project::FileArg(out)};
  // clang-format on
}

}  // namespace

// The expression sets the longer side to the smaller of side and its own length, and -2 lets
// ffmpeg work out the other, keeping the shape and an even number. With 1280, 1920x1080 becomes
// 1280x720 and 180x320 stays as it is. The text ends in a scale option so that ProxyChain can
// append further ones with a colon.
std::string ScaleTo(int64_t side) {
  return fmt::format(
      "scale='if(gt(iw,ih),min({0},iw),-2)':'if(gt(iw,ih),-2,min({0},ih))':flags=lanczos", side);
}

std::string ProxyChain(const std::string& filter, bool alpha, const std::string& toneMap,
                       engine::Source& src) {
  // Any matrix other than 601 and 2020, an unset one too, is treated as BT.709.
  const std::string matrix = src.matrix == "601"    ? "bt601"
                             : src.matrix == "2020" ? "bt2020"
                                                    : "bt709";
  std::string chain;
  // The tone map comes first, so a picture that has one is never stacked even if it has alpha. Its
  // text runs straight into setsar, so it must end with a comma. In the other two branches the
  // colour options are appended to filter itself, whose last filter must therefore be a scale.
  if (!toneMap.empty()) {
    chain = filter + ",format=yuv420p10le," + toneMap + "setsar=1";
  } else if (alpha) {
    // Colour and alpha are split, the alpha is turned into a grey picture, and the two are
    // stacked, so 640x360 comes out as 640x720 with the matte in the lower half. Whoever wants
    // only the picture must crop to the top half, as the poster and the strip do.
    src.stacked = true;
    chain = filter + ":in_color_matrix=" + matrix +
            ":out_color_matrix=bt709,format=yuva420p,split[col][mat];[mat]alphaextract,format=gray,"
            "format=yuv420p[m2];[col]format=yuv420p[c2];[c2][m2]vstack,setsar=1,format=yuv420p";
  } else {
    chain = filter + ":in_color_matrix=" + matrix +
            ":out_color_matrix=bt709:out_range=tv,format=yuv420p,setsar=1";
  }
  // Labels the frames as BT.709 whichever branch made them, to agree with the tags that
  // proxyOutput gives the encoder.
  return chain + ",setparams=color_primaries=bt709:color_trc=bt709:colorspace=bt709";
}

std::vector<std::string> ProxyArgs(const std::string& path, int stream, const std::string& chain,
                                   const std::string& rate, int64_t gop, const std::string& out) {
  std::vector<std::string> args = {
      "-i", project::FileArg(path), "-map", fmt::format("0:{}", stream), "-vf", chain};
  std::vector<std::string> encode = proxyOutput(rate, gop, out);
  args.insert(args.end(), encode.begin(), encode.end());
  return args;
}

namespace {

// Keeps one frame, scaled down if need be, and makes the poster from that kept picture, so the
// order of the two runs matters. The alpha case is a PNG because JPEG cannot hold transparency.
// src is filled in only after both runs have succeeded.
errs::Status stillWork(std::stop_token stop, const ImportFile& file, bool alpha, const Cache& cache,
                       engine::Source& src) {
  const std::string name = alpha ? "still.png" : "still.jpg";
  std::vector<std::string> args = {
      "-i", project::FileArg(file.path), "-frames:v", "1", "-update", "1", "-vf"};
  if (alpha) {
    args.push_back(ScaleTo(stillSide) + ",format=rgba");
  } else {
    // JPEG pictures are by convention full range with the BT.601 matrix, so this converts to that.
    args.push_back(ScaleTo(stillSide) + ":out_color_matrix=bt601,format=yuvj444p");
    args.insert(args.end(), {"-q:v", "2"});
  }
  args.push_back(project::FileArg(cache.file(name)));
  if (errs::Status st = project::FF(stop, std::move(args)); !st)
    return Unread(file.path, errs::Error("the picture could not be read", "", st.error()));
  if (errs::Status st = project::FF(
          stop, {"-i", project::FileArg(cache.file(name)), "-vf", "scale=480:-2", "-q:v", "4",
                 "-update", "1", project::FileArg(cache.file("poster.jpg"))});
      !st)
    return st;
  src.media = {
      engine::Media{.key = "plate", .kind = "plate", .label = "Still", .url = cache.urlOf(name)}};
  // A still has no passing of time to show, so the poster serves as the strip too.
  src.poster = src.strip = cache.urlOf("poster.jpg");
  return {};
}

// A still has no film to sample over time: its brightness is the kept
// picture's, 96 wide and grey as a film's samples are. A run that fails
// leaves it unset.
void stillLook(std::stop_token stop, bool alpha, const Cache& cache, engine::Source& src) {
  // Each callback gets one byte, one grey pixel, and counts it. The cast to unsigned char keeps
  // bright pixels from becoming negative indexes. A 640x360 still gives 96 * 54 = 5184 samples.
  project::Histogram counts{};
  const errs::Status ran = project::FFFrames(
      stop,
      {"-i", project::FileArg(cache.file(alpha ? "still.png" : "still.jpg")), "-frames:v", "1",
       "-vf", "scale=96:-2,format=gray", "-f", "rawvideo", "pipe:1"},
      1, [&](std::string_view grey) { ++counts[static_cast<unsigned char>(grey[0])]; });
  if (ran) project::LumaOf(counts, src.index.luma);
}

// The report files the look's run leaves; read, then removed.
constexpr const char* sceneReport = "scenes.part.txt";
// Both are written into the cache folder during lookWork, and no source record refers to them.
constexpr const char* greySamples = "greys.part.raw";

// The look's picture: the file's own, 160 wide, coloured as the proxy is.
constexpr const char* lookScale = "scale=160:-2:flags=area";

void addAll(std::vector<std::string>& args, std::initializer_list<std::string> more) {
  args.insert(args.end(), more.begin(), more.end());
}

// The strip and the look in one run over the file itself, 160 wide: it
// runs beside the proxy instead of decoding the proxy once it is made.
// The look's run failing leaves no strip; its cuts and brightness then
// stay as they were.
errs::Status lookWork(std::stop_token stop, const std::string& path, int stream,
                      const std::string& chain, const std::string& rate, const Cache& cache,
                      engine::Source& src) {
  // Frames were checked to be at least 1 by the probe, so the length is above zero and can be
  // divided by.
  const double length = double(src.frames) / src.fps;
  const std::string crop = src.stacked ? "crop=iw:ih/2:0:0," : "";
  // The scaled frames are split in two. The first branch drops the matte, if there is one, and
  // takes 10 / length frames a second: a film of 2 s gives 5 fps and thus 10 frames, tiled into
  // one row 1600 wide. The second goes to LookBranches, whose text has to define the [greys] and
  // [steps] labels mapped below.
  std::vector<std::string> args = {
      "-i", project::FileArg(path), "-filter_complex",
      fmt::format("[0:{}]{},split=2[few][look];[few]{}fps={:.6f},tile=10x1[strip];{}", stream,
                  chain, crop, 10 / length,
                  project::LookBranches(rate, src.fps, length, cache.file(sceneReport)))};
  addAll(args, {"-map",
                "[strip]",
                "-frames:v",
                "1",
                "-q:v",
                "5",
                "-update",
                "1",
                project::FileArg(cache.file("strip.jpg")),
                "-map",
                "[greys]",
                "-fps_mode",
                "passthrough",
                "-f",
                "rawvideo",
                project::FileArg(cache.file(greySamples)),
                "-map",
                "[steps]",
                "-fps_mode",
                "passthrough",
                "-f",
                "rawvideo",
                "pipe:1"});
  project::Look look(src.fps);
  // The step frames come through the pipe and are handed to look as they arrive. Finish then needs
  // the two report files, so they are removed only afterwards, and removed even when the run
  // failed.
  errs::Status ran = project::FFFrames(stop, std::move(args), project::stepFrameBytes,
                                       [&](std::string_view frame) { look.Step(frame); });
  if (ran) look.Finish(cache.file(sceneReport), cache.file(greySamples), src);
  std::error_code ec;
  fs::remove(cache.file(sceneReport), ec);
  fs::remove(cache.file(greySamples), ec);
  return ran;
}

// The proxy with its poster, a third in, split off the frames on their
// way to the encoder; beside it the look's run.
errs::Status proxyWork(std::stop_token stop, const std::string& path, int stream,
                       const std::string& hold, bool alpha, const std::string& toneMap,
                       const std::string& rate, int64_t gop, const Cache& cache,
                       const std::function<void(double)>& progress, engine::Source& src) {
  // The look's thread works on its own copy. ProxyChain sets stacked on src here while lookWork
  // writes to its source, so sharing one would be a data race. Only the index is taken back, after
  // the join.
  engine::Source looked = src;
  const std::string lookChain = ProxyChain(hold + lookScale, alpha, toneMap, looked);
  // A separate stop source lets a failed proxy end the look without stopping the whole import,
  // while a stop of the import still reaches it.
  std::stop_source lookStop;
  std::stop_callback lookOnStop(stop, [&] { lookStop.request_stop(); });
  errs::Status lookRan;
  // Declared after everything it refers to, so on an early return the jthread is joined before
  // those locals go. It takes no stop token of its own, hence the explicit request on lookStop
  // when the proxy fails: without it the join would wait for the whole look.
  std::jthread lookRun([&] {
    lookRan = lookWork(lookStop.get_token(), path, stream, lookChain, rate, cache, looked);
  });

  // A size below 1 means the project names none.
  const int64_t side = src.proxy < 1 ? DefaultProxy : src.proxy;
  const std::string chain = ProxyChain(hold + ScaleTo(side), alpha, toneMap, src);
  const double length = double(src.frames) / src.fps;
  const std::string crop = src.stacked ? "crop=iw:ih/2:0:0," : "";
  // One decode feeds both outputs: the whole chain goes to the encoder, and a cropped copy gives
  // the first frame at or after a third of the length, 0.667 s into a film of 2 s. The comma
  // inside gte is escaped because a bare one would end the filter.
  std::vector<std::string> args = {
      "-i",
      project::FileArg(path),
      "-filter_complex",
      fmt::format("[0:{}]{},split=2[plate][big];[big]{}select='gte(t\\,{:.3f})',scale=480:-2["
                  "poster]",
                  stream, chain, crop, length / 3),
      "-map",
      "[plate]"};
  // ffmpeg applies options to the output file that follows them, so each output's options must
  // stay together with its own map and name.
  for (std::string& a : proxyOutput(rate, gop, cache.file("plate.mp4"))) args.push_back(a);
  addAll(args, {"-map", "[poster]", "-frames:v", "1", "-q:v", "4", "-update", "1",
                project::FileArg(cache.file("poster.jpg"))});
  errs::Status made = project::FFWatch(stop, progress, std::move(args), length);
  if (!made) {
    lookStop.request_stop();
    return Unread(path, errs::Error("the picture could not be read", "", made.error()));
  }
  // lookRan is written by the other thread and may be read only after this join.
  lookRun.join();
  if (!lookRan) return lookRan;
  // ffmpeg can end without an error and still have written no frame to an output, so the two
  // pictures are checked on disk before src may name them.
  for (const char* name : {"poster.jpg", "strip.jpg"}) {
    std::error_code ec;
    if (!fs::is_regular_file(cache.file(name), ec))
      return errs::Error(errs::Kind::io, fmt::format("the film gave no picture for {}", name));
  }
  src.index = looked.index;
  return {};
}

}  // namespace

errs::Status Reach(std::stop_token stop, const std::string& path, MakeHooks& hooks) {
  const std::string folder = folderOf(path);
  // A folder already known to hang is refused without touching the file, which spares the full
  // wait and one more blocked thread.
  if (hooks.hung && hooks.hung(folder)) return DriveSilent();
  std::error_code code;
  switch (firstRead(std::move(stop), path, hooks.readWait, code)) {
    case Reached::read:
      return {};
    case Reached::failed:
      return ReadFault(code);
    case Reached::silent:
      if (hooks.markHung) hooks.markHung(folder);
      return DriveSilent();
    case Reached::stopped:
      break;
  }
  return cancelled();
}

errs::Result<engine::Source> MakeSource(std::stop_token caller, const Server& server,
                                        const ImportFile& file, MakeHooks& hooks) {
  // Checked before anything else, because the id becomes part of a path that may later be deleted
  // with all it holds.
  if (!ownSlug(file.id))
    return errs::Error(errs::Kind::invalid,
                       fmt::format("import: {} is no id of a source", textfmt::Quote(file.id)));
  ImportClock clock(caller);
  const std::stop_token stop = clock.token();
  // Comes before the stamp, the packet reading and the probe, so that a drive that does not answer
  // is found out by the one read that can be abandoned.
  if (errs::Status st = Reach(stop, file.path, hooks); !st) return st.error();

  // Used when there is no engine or its project has no rate. A proxySize left at 0 makes proxyWork
  // choose DefaultProxy.
  double projectRate = 24;
  int64_t proxySize = 0;
  if (auto eng = server.Engine()) {
    const auto proj = eng->Project();
    if (proj && proj->fps > 0) projectRate = proj->fps;
    if (proj) proxySize = proj->proxy;
  }
  const std::string projectDir = server.Dir();

  engine::Source src;
  src.id = file.id;
  src.name = baseStem(file.name);
  if (!file.recipe_json.empty()) {
    engine::Recipe recipe;
    if (errs::Status st = jsonform::fromJSON(file.recipe_json, recipe); !st) return st.error();
    src.recipe = std::move(recipe);
  }
  src.imported = true;
  src.original = file.path;
  src.stamp = project::StampOf(file.path);
  src.fps = projectRate;

  // The holds read the whole file's packets: beside the probe, not after.
  std::map<int, double> holds;
  // Writes holds from another thread, so it must be joined before holds is read. Stills, sounds
  // and early returns never read it, and there the jthread's destructor asks it to stop and joins
  // it.
  std::jthread holdWork(
      [&](std::stop_token mine) { holds = project::LongestHolds(mine, file.path); });
  std::stop_callback holdOnStop(stop, [&] { holdWork.request_stop(); });
  errs::Result<Facts> probed = probeInto(stop, file, projectRate, src);
  if (!probed) return probed.error();
  const Facts facts = *probed;

  // A re-import gets the id, a dot and the current Unix seconds as its folder, so it does not
  // write over the files of an earlier import.
  const std::string folder =
      file.again ? fmt::format("{}.{}", file.id,
                               std::chrono::duration_cast<std::chrono::seconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count())
                 : file.id;
  errs::Result<std::string> inside = project::InsideCache(projectDir, "cache/" + folder);
  if (!inside) return inside.error();
  Cache cache{*inside, "cache/" + folder};
  // The folder is made only after the probe has accepted the file, so a refused file leaves
  // nothing behind.
  if (errs::Status st = safefile::MakeDirs(cache.dir, 0755); !st) return st.error();
  // From here on every failure must go through this, so that no half-filled folder stays. An error
  // while deleting is dropped in favour of the one that caused it.
  auto fail = [&](errs::Error err) -> errs::Result<engine::Source> {
    std::error_code ec;
    fs::remove_all(cache.dir, ec);
    return err;
  };

  const bool picture = facts.picture >= 0, sound = facts.sound >= 0;
  // A picture counts 3 steps (proxy or still, posters, look), no picture counts 1, and sound adds
  // 1: 4 for a film with sound, 2 for sound alone.
  Steps steps(hooks, (picture ? 3 : 1) + (sound ? 1 : 0));
  steps.set("Making the proxy", 0);
  if (sound) {
    src.audio = cache.urlOf("audio.m4a");
    src.wave = cache.urlOf("wave.json");
  }

  if (!picture) {
    errs::Status st = soundWork(stop, file.path, facts.sound, facts.duration, cache,
                                [&](double f) { steps.during(0, f); });
    if (!st) return fail(st.error());
    steps.set("Sound", 1);
    src.index.caption = project::Caption(src, facts.duration);
    return src;
  }

  // The sound reads the original beside the picture work; its progress and
  // its failure wait their turn.
  std::stop_source soundStop;
  // Passes a stop of the import on to the sound, while failPicture can stop the sound alone.
  std::stop_callback soundOnStop(stop, [&] { soundStop.request_stop(); });
  HeldProgress soundProgress(steps, 2);
  // Declared after the objects its task refers to. A future from std::async waits in its
  // destructor, so the task has ended before they are gone.
  std::future<errs::Status> soundDone;
  if (sound)
    soundDone = std::async(std::launch::async, [&] {
      return soundWork(soundStop.get_token(), file.path, facts.sound, facts.duration, cache,
                       [&](double f) { soundProgress.report(f); });
    });
  // The sound must have ended before the folder is removed, or it could still be writing there.
  // Its own result is dropped, and the picture's error is the one reported.
  auto failPicture = [&](errs::Error err) {
    soundStop.request_stop();
    if (soundDone.valid()) (void)soundDone.get();
    return fail(std::move(err));
  };

  if (src.still) {
    if (errs::Status st = stillWork(stop, file, facts.alpha, cache, src); !st)
      return failPicture(st.error());
    steps.set("Posters", 1);
    stillLook(stop, facts.alpha, cache, src);
    steps.set("Looking at it", 2);
  } else {
    src.proxy = proxySize;
    const std::string rate = project::RateArg(src.fps);
    std::string hold;
    holdWork.join();
    // A stream that has no entry reads as 0 here and is left alone. With a gap, the fps filter
    // goes in front of the scale to repeat the held frames from time 0 on, and its text ends in a
    // comma so that the scale can follow directly.
    if (const double gap = holds[facts.picture]; gap > 0) {
      src.gap = gap;
      src.vfr = true;
      hold = "fps=" + rate + ":start_time=0,";
    }
    // A keyframe about every half second, rounded down: 12 frames at 25 fps, 14 at 29.97. The
    // lower bound of 1 covers rates below 2.
    const int64_t gop = std::max<int64_t>(1, int64_t(src.fps / 2));
    if (errs::Status st = proxyWork(
            stop, file.path, facts.picture, hold, facts.alpha,
            project::ToSDR(src.transfer, projectDir + "/luts"), rate, gop, cache,
            [&](double f) { steps.during(0, f); }, src);
        !st)
      return failPicture(st.error());
    src.media = {engine::Media{
        .key = "plate", .kind = "plate", .label = "Plate", .url = cache.urlOf("plate.mp4")}};
    src.poster = cache.urlOf("poster.jpg");
    src.strip = cache.urlOf("strip.jpg");
    steps.set("Posters", 1);
    steps.set("Looking at it", 2);
  }

  if (sound) {
    // The sound may have finished long ago or still be running, so its latest progress is shown
    // first and its result is then waited for.
    soundProgress.show();
    if (errs::Status st = soundDone.get(); !st) return fail(st.error());
    steps.set("Sound", 3);
  }
  // The caption is drawn from src, the index included, so it comes after everything that fills src
  // in.
  src.index.caption = project::Caption(src, facts.duration);
  return src;
}

}  // namespace tulvo::server
