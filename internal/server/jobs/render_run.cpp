/*
 * Runs one queued render from its stored request to a finished file or image sequence.
 * Jobs::render settles preset, delivery settings, timeline and sound, then RenderArgs turns them
 * into one FFmpeg command whose standard input takes the composed frames. A single file is written
 * under a hidden temporary name and placed at the end; a sequence goes straight into its folder.
 * The job is shared with other threads, so it is copied at the start and later read or changed
 * only in short stretches under Mu, never while frames are drawn.
 */
#include "internal/server/jobs/render_run.h"

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "internal/deliver/encoders.h"
#include "internal/deliver/settings.h"
#include "internal/engine/session/engine.h"
#include "internal/jsonform/record.h"
#include "internal/logtail/log.h"
#include "internal/project/ff_stream.h"
#include "internal/project/rates.h"
#include "internal/safefile/write.h"
#include "internal/server/jobs/captions_file.h"
#include "internal/server/jobs/compose_frames.h"
#include "internal/server/jobs/jobs.h"
#include "internal/server/jobs/loudness.h"
#include "internal/server/jobs/place_file.h"
#include "internal/server/jobs/qc.h"
#include "internal/server/jobs/render_paths.h"
#include "internal/server/jobs/sound_graph.h"
#include "internal/server/picture/frame_pipe.h"
#include "internal/textfmt/ascii_name.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::jobs {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// In bytes: how much of FFmpeg's report goes into the job's error; the log gets the whole report.
constexpr size_t errTail = 600;
constexpr auto progressEvery = 100ms;

// Codecs whose decoded peaks may rise above the mix's: the ceiling keeps
// a decibel more room for them.
bool lossy(const std::vector<std::string>& audio) {
  auto at = std::find(audio.begin(), audio.end(), "-c:a");
  // Without a codec named after "-c:a" the sound counts as lossless, so the ceiling stays as
  // asked.
  if (at == audio.end() || at + 1 == audio.end()) return false;
  static const std::set<std::string> codecs{"aac",       "ac3",        "eac3",      "libopus",
                                            "libvorbis", "libfdk_aac", "libmp3lame"};
  return codecs.contains(*(at + 1));
}

// The last bytes of the text, from a whole character on.
std::string tailOf(const std::string& text, size_t n) {
  if (text.size() <= n) return text;
  // In UTF-8 the bytes after a character's first have the form 10xxxxxx. If the cut falls on the
  // second byte of a two-byte character, that byte is skipped and the result is n - 1 bytes long.
  size_t from = text.size() - n;
  while (from < text.size() && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) ++from;
  return text.substr(from);
}

// The arguments as a list of quoted texts, for the log.
std::string quoted(const std::vector<std::string>& args) {
  std::string out = "[";
  for (const auto& a : args) {
    if (out.size() > 1) out += ' ';
    // JSON quoting also escapes quotes and line breaks, so an argument stays on one line.
    out += nlohmann::json(a).dump();
  }
  return out + "]";
}

std::string lastElement(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "cut.mov" gives ".", "/cut.mov" gives "/" and "/o/cut.mov" gives "/o".
std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The sources the compositors drew from their proxies, noted from any of
// their tasks.
struct ProxyNames {
  // Guards names, since the compositors' tasks may call Note at the same time.
  std::mutex mu;
  std::set<std::string> names;
  void Note(const std::string& name) {
    std::lock_guard lock(mu);
    names.insert(name);
  }
  std::vector<std::string> Sorted() {
    std::lock_guard lock(mu);
    return {names.begin(), names.end()};
  }
};

}  // namespace

// Counts the processors this process may run on, which can be fewer than the machine has. It is
// asked once and kept; if the system doesn't say, the answer is 1.
int Processors() {
  static const int n = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return 1;
  }();
  return n;
}

// Bigger frames get fewer encoder threads. At 1920 × 1080 the quotient is 60, so the processors or
// the cap of 16 decide; at 7680 × 4320 it is 3. The result is at least 2 even on one processor,
// and an empty size divides by 1 rather than by zero.
int RenderThreads(int w, int h, int processors) {
  const int64_t pixels = std::max<int64_t>(24 * int64_t(w) * int64_t(h), 1);
  const int64_t t = std::min<int64_t>(3'000'000'000 / pixels, processors);
  return int(std::clamp<int64_t>(t, 2, 16));
}

// The order matters to FFmpeg: options before an -i belong to that input, and options after the
// inputs to the next output named. The frame pipe is input 0, which is why the sound graph is
// built with firstInput = 1.
std::vector<std::string> RenderArgs(const RenderLine& l) {
  const Plan& plan = *l.plan;
  std::vector<std::string> a = {"-v",   "error",  "-y",
                                "-nostdin", "-f",  "rawvideo",
                                "-pix_fmt", plan.Pipe, "-s",
                                fmt::format("{}x{}", l.w, l.h), "-r", project::RateArg(l.rate),
                                "-i", "pipe:0"};
  std::string graph;
  std::string label;
  if (l.sound) {
    a.insert(a.end(), l.sound->inputs.begin(), l.sound->inputs.end());
    graph = l.sound->graph;
    label = "[aout]";
    if (!l.loudness.empty()) {
      // The added step reads the mix from [aout] and gives it out as [aln], brought to 48 kHz
      // whatever rate the step leaves.
      graph += fmt::format(";[aout]{},aresample=48000[aln]", l.loudness);
      label = "[aln]";
    }
    // The picture graph follows the sound graph directly, so it has to bring its own leading
    // semicolon; without sound that semicolon is cut off.
    graph += plan.graph;
  } else {
    graph = plan.graph.starts_with(';') ? plan.graph.substr(1) : plan.graph;
  }
  a.insert(a.end(), {"-filter_complex", graph, "-map", "[v]"});
  // Image files can't hold sound, so a sequence maps it to a second output further down.
  if (l.sound && plan.seq.empty()) a.insert(a.end(), {"-map", label});
  a.insert(a.end(), {"-threads", std::to_string(l.threads)});
  a.insert(a.end(), plan.preset.video.begin(), plan.preset.video.end());
  a.insert(a.end(), {"-pix_fmt", plan.preset.pix});
  a.insert(a.end(), plan.tags.begin(), plan.tags.end());
  if (!plan.seq.empty()) {
    // Files are numbered by timeline frame: a range starting at 50 begins with .000050.
    a.insert(a.end(), {"-start_number", std::to_string(l.first), "-f", "image2",
                       project::FileArg(l.out)});
    if (l.sound)
      a.insert(a.end(), {"-map", label, "-c:a", "pcm_s24le", "-ar", "48000",
                         project::FileArg(l.soundFile)});
    return a;
  }
  if (l.sound) a.insert(a.end(), plan.preset.audio.begin(), plan.preset.audio.end());
  // The count holds only while the rate stays the same. 100 frames at 25 fps delivered at 50
  // become 200, and a limit of 100 would cut off half.
  if (!(l.fps > 0)) a.insert(a.end(), {"-frames:v", std::to_string(l.frames)});
  a.insert(a.end(), {"-r", project::RateArg(l.fps > 0 ? l.fps : l.rate), "-metadata",
                     "comment=tulvolabs", "-f", plan.format, project::FileArg(l.out)});
  return a;
}

// FFmpeg reads the path as a number pattern, so a percent sign in the name is doubled: "50%"
// becomes "50%%.%06d.png".
std::string FramePattern(const std::string& folder, const std::string& stem,
                         const std::string& ext) {
  std::string base = folder + "/" + stem;
  std::string escaped;
  for (char c : base) {
    escaped += c;
    if (c == '%') escaped += '%';
  }
  return escaped + ".%06d." + ext;
}

// Fractions and the zone after the seconds are ignored and the time is taken as UTC, then written
// in local time. Dots stand in for colons. Text that doesn't parse gives an empty string, on which
// claimName falls back to the present time.
std::string NameTime(const std::string& rfc3339) {
  struct tm utc{};
  const char* rest = ::strptime(rfc3339.c_str(), "%Y-%m-%dT%H:%M:%S", &utc);
  if (!rest) return "";
  const time_t at = ::timegm(&utc);
  struct tm local{};
  if (!::localtime_r(&at, &local)) return "";
  char buf[64];
  const size_t n = ::strftime(buf, sizeof buf, "%Y-%m-%d at %H.%M.%S", &local);
  return std::string(buf, n);
}

// Finds a name that neither exists nor is being rendered to, and holds it in claimed_ until letGo.
// Numbers start at the second try, as " (2)" after the time.
errs::Result<std::string> Jobs::claimName(const Job& job, const std::string& kind,
                                          const std::string& ext, bool seq) {
  std::string dir;
  {
    std::lock_guard lock(Mu);
    dir = Dir;
  }
  if (dir.empty()) return errs::Error("no project is open, so there is no renders folder");
  if (errs::Status st = safefile::MakeDirs(dir, 0755); !st) return st.error();
  std::string when = NameTime(job.created);
  if (when.empty()) when = NameTime(textfmt::NowRFC3339Nano());
  const std::string name = textfmt::CleanName(job.name);
  for (int i = 1;; ++i) {
    const std::string path =
        i == 1 ? fmt::format("{}/{} · {} · {}.{}", dir, name, when, kind, ext)
               : fmt::format("{}/{} · {} ({}) · {}.{}", dir, name, when, i, kind, ext);
    // For a sequence the folder made from the name has to be free as well. This look is only a
    // first sieve: two renders can both find a path free, and the insert under Mu below decides
    // between them.
    if (taken(path) || (seq && taken(deliver::SeqOut(path).folder))) continue;
    std::lock_guard lock(Mu);
    // Taken just now by a render beside this one: try the next.
    if (!claimed_.insert(path).second) continue;
    return path;
  }
}

// Erasing a path that isn't claimed does nothing.
void Jobs::letGo(const std::string& path) {
  std::lock_guard lock(Mu);
  claimed_.erase(path);
}

// Removes this job's temporary files, recognised by the prefix render gives them; the two must
// stay in step. Errors are passed over, since a leftover file doesn't hinder the new run.
void Jobs::dropParts(const std::shared_ptr<Job>& job) {
  std::string folder, prefix;
  {
    std::lock_guard lock(Mu);
    // A job without a path writes into the renders folder, so its leftovers are there.
    folder = job->path.empty() ? Dir : folderOf(job->path);
    prefix = "." + job->id + ".part.";
  }
  // "..part." is what an empty job id gives; it would not point to one job, so nothing is removed.
  if (folder.empty() || prefix == "..part.") return;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code type;
    if (name.starts_with(prefix) && it->is_regular_file(type)) fs::remove(it->path(), type);
  }
}

SoundEffects Jobs::effectsOf(std::shared_ptr<engine::Engine> e) const {
  return Effects ? Effects(S, std::move(e)) : SoundEffects{};
}

errs::Result<std::string> Jobs::measureLoudness(std::stop_token stop,
                                                std::shared_ptr<const engine::Timeline> t,
                                                std::shared_ptr<engine::Engine> e, int64_t from,
                                                int64_t to, bool full, double target,
                                                double ceiling) {
  // Fetched before e is moved into the sound graph below.
  const SoundEffects fx = effectsOf(e);
  // The options match those of the graph in render, so the mix measured is the mix delivered.
  auto g = SoundGraph(S, std::move(e), std::move(t),
                      {.from = from, .to = to, .full = full, .firstInput = 1, .limit = true}, fx);
  if (!g) return g.error();
  return MeasureMix(std::move(stop), *g, target, ceiling);
}

// Returns on the first failure with a message for the user. The temporary file is removed on the
// failures after FFmpeg has started, and a claimed name is let go on every way out.
errs::Status Jobs::render(std::stop_token stop, const std::shared_ptr<Job>& job) {
  Job j;
  {
    std::lock_guard lock(Mu);
    j = *job;
  }
  // A run cut short by a crash may have left its temporary file.
  dropParts(job);

  const Preset* preset = PresetFor(j.preset);
  if (!preset)
    return errs::Error(fmt::format(
        "This render asks for the preset \"{}\", which this version of the backend doesn't "
        "have; queue the render again with one of the presets it lists.",
        j.preset));
  // Stays empty when the job has no settings, so planOf and RenderWorkers are given null; d below
  // holds the defaults for the plain reads.
  std::optional<deliver::Deliver> settings;
  if (!j.deliver.is_null()) {
    deliver::Deliver d;
    if (errs::Status st = jsonform::fromValue(j.deliver, d); !st)
      return errs::Error(errs::Kind::invalid, "the delivery settings: " + st.error().message());
    settings = std::move(d);
  }
  auto planned = planOf(*preset, settings ? &*settings : nullptr);
  if (!planned) return planned.error();
  Plan plan = planned->packedYUV();
  const deliver::Deliver d = settings.value_or(deliver::Deliver{});

  // The engine and timeline the job carries come first; one without them takes the open project's
  // engine and looks its timeline up by id.
  std::shared_ptr<engine::Engine> e = j.eng ? j.eng : S.Engine();
  std::shared_ptr<const engine::Timeline> t = j.tl;
  if (!t && e)
    if (auto live = e->Get(j.timeline)) t = live->timeline;
  if (!e || !t) return errs::Error(errs::Kind::notFound, "Its timeline is gone");
  const auto record = e->Project();
  const double rate = t->fps > 0 ? t->fps : 24;
  if (j.range.size() != 2 || j.range[1] <= j.range[0])
    return errs::Error(errs::Kind::invalid, "the render's range holds no frame");
  // The range is half open: {0, 100} is 100 frames, the last of them 99.
  const int64_t first = j.range[0], end = j.range[1], frames = end - first;

  // No GPU helper runs here, so the CPU draws every frame.
  const bool cpu = (record && record->engine == "cpu") || d.engine == "cpu";
  {
    std::lock_guard lock(Mu);
    job->encoder = plan.encoder;
    job->engine = "cpu";
  }

  // Shared, because the callback in the compositor options keeps a hold on it too.
  auto proxies = std::make_shared<ProxyNames>();
  picture::CompOpts o;
  o.W = int(j.w);
  o.H = int(j.h);
  o.FPS = rate;
  o.Full = plan.preset.quality == "full";
  o.Dir = e->Dir();
  o.Alpha = plan.alpha;
  o.Deep = plan.deep;
  o.HDR = plan.hdr;
  o.CPU = cpu;
  o.Stream = true;
  o.FromProxy = [proxies](const std::string& name) { proxies->Note(name); };
  // Sound doesn't pass through the compositors, so their callback can't report its proxies; they
  // are gathered here.
  if (o.Full)
    for (const auto& name : SoundFromProxy(S, e, *t, first, end)) proxies->Note(name);

  const bool aces = record && record->working == "acescct";
  if ((!d.view.empty() || !d.scene.empty()) && !aces)
    return errs::Error(errs::Kind::invalid,
                       "view and scene are for a project that works in ACES (project.set "
                       "working=acescct)");
  if (aces) {
    o.View = d.view;
    // The scene is set in the options and in the plan alike, so the compositors and the output
    // side go by the same one. Without a choice it is "aces2065".
    if (plan.linear) {
      o.Scene = d.scene.empty() ? "aces2065" : d.scene;
      plan.scene = o.Scene;
    }
  }

  std::optional<picture::SoundInputs> sound;
  if (d.audio != "none") {
    auto g = SoundGraph(S, e, t,
                        {.from = first, .to = end, .full = o.Full, .firstInput = 1, .limit = true},
                        effectsOf(e));
    if (!g) return g.error();
    sound = std::move(*g);
  }
  // Stays empty without a target or without sound, and RenderArgs then adds no loudness step.
  std::string loudness;
  if (d.loudness && sound) {
    // With no peak asked for, lossless audio gets -1 and lossy audio -2.
    double ceiling = d.peak.value_or(-1);
    if (lossy(plan.preset.audio)) ceiling -= 1;
    auto step = measureLoudness(stop, t, e, first, end, o.Full, *d.loudness, ceiling);
    if (!step) return step.error();
    loudness = std::move(*step);
  }

  // Goes into the made-up name: the codec asked for, else the sequence kind, else the preset's id.
  const std::string kind =
      !d.codec.empty() ? d.codec : !d.sequence.empty() ? d.sequence : plan.preset.id;
  std::string output = j.path;
  bool claimed = false;
  if (output.empty()) {
    auto name = claimName(j, kind, plan.preset.ext, !plan.seq.empty());
    if (!name) return name.error();
    output = std::move(*name);
    claimed = true;
  }
  // Let go however the render ends; by then the file holds the name.
  struct Release {
    std::function<void()> let;
    ~Release() { let(); }
  } release{[&] {
    // Runs on every return from here on. It reads output and claimed by reference, which holds
    // because both are declared earlier and so destroyed later.
    if (claimed) letGo(output);
  }};

  // Points to plan and sound rather than copying them, so both must stay in place until the
  // arguments are built.
  RenderLine line{.plan = &plan,
                  .w = o.W,
                  .h = o.H,
                  .rate = rate,
                  .fps = d.fps,
                  .sound = sound ? &*sound : nullptr,
                  .loudness = loudness,
                  .threads = RenderThreads(o.W, o.H, Processors()),
                  .first = first,
                  .frames = frames};
  std::string folder, temp;
  // A sequence has no temporary stage: its images are written where they stay, and temp remains
  // empty.
  if (!plan.seq.empty()) {
    const deliver::SeqPlace place = deliver::SeqOut(output);
    folder = place.folder;
    if (errs::Status st = safefile::MakeDirs(folder, 0755); !st) return st.error();
    line.out = FramePattern(folder, place.stem, plan.preset.ext);
    line.soundFile = folder + "/" + place.stem + ".wav";
  } else {
    // Beside the output, so that placing it stays within one folder. The id and ".part." are what
    // dropParts looks for after a crash.
    temp = folderOf(output) + "/." + j.id + ".part." + plan.preset.ext;
    line.out = temp;
  }
  const std::vector<std::string> args = RenderArgs(line);
  auto removeTemp = [&] {
    std::error_code ec;
    if (!temp.empty()) fs::remove(temp, ec);
  };

  auto started = picture::FramePipe::Start(stop, args);
  if (!started) return started.error();
  picture::FramePipe& pipe = **started;
  auto last = std::chrono::steady_clock::time_point{};
  bool reported = false;
  // Raw video carries no frame numbers, so the bytes must arrive in timeline order. A failed write
  // is handed back to the composing side.
  const FrameSink sink = [&](int64_t f, std::span<const uint8_t> bytes) -> errs::Status {
    if (errs::Status st = pipe.Write(bytes); !st) return st;
    const auto now = std::chrono::steady_clock::now();
    // The first frame is reported at once, later ones at most every 100 ms.
    if (reported && now - last <= progressEvery) return {};
    reported = true;
    last = now;
    {
      std::lock_guard lock(Mu);
      // Drawing fills the bar up to 0.95. For a range of 50 to 150, frame 99 is the 50th of 100
      // and gives 0.475.
      job->progress = std::min(0.95, double(f - first + 1) / double(frames) * 0.95);
    }
    // Sent after Mu is released.
    emit(job);
    return {};
  };
  const int workers = deliver::RenderWorkers(settings ? &*settings : nullptr, *t, o.W, o.H);
  errs::Status made;
  if (d.cache) {
    Cached cached = composeCached(stop, S, e, t, plan, first, end, workers, o, sink);
    {
      std::lock_guard lock(Mu);
      job->reused = cached.reused;
    }
    made = std::move(cached.status);
  } else {
    made = composeFrames(stop, S, e, t, plan, first, end, workers, o, sink);
  }
  // Closed even when composing failed, because FFmpeg's own ending is needed to tell which side
  // gave way.
  const errs::Status ended = pipe.Close();

  if (!made || !ended) {
    removeTemp();
    // Stopping makes the pipe or the compositors fail too, so the stop is tested first and
    // reported as a cancel, not as an FFmpeg error.
    if (stop.stop_requested()) return errs::Error(errs::Kind::cancelled, "context canceled");
    const std::string report = textfmt::TrimSpace(pipe.Report());
    logtail::Logf("render {} failed: ffmpeg {}\n{}", j.id, quoted(args), report);
    // If FFmpeg ended badly its error wins: the composing side may then have failed merely because
    // the pipe was gone.
    const errs::Error& why = !ended ? ended.error() : made.error();
    std::string text = "ffmpeg: " + why.message();
    if (!report.empty()) text += ": " + tailOf(report, errTail);
    errs::Error err(why.kind(), std::move(text));
    return why.hint().empty() ? err : errs::Hinted(std::move(err), why.hint());
  }

  // The captions are made before the file is put in place, so a stretch
  // with nothing heard leaves no file, and named only once it is there.
  std::optional<std::string> captions;
  if (!d.captions.empty()) {
    auto text = CaptionsText(*t, e->Src(), first, end, d.captions);
    if (!text) {
      removeTemp();
      return text.error();
    }
    captions = std::move(*text);
  }
  const std::string captionsPath = CaptionsPath(output, d.captions);

  // A sequence ends here: its images are already in place, the job's path becomes the folder, and
  // neither PlaceFile nor the quality check runs.
  if (!plan.seq.empty()) {
    if (captions)
      if (errs::Status st = safefile::Write(captionsPath, *captions, 0644); !st) return st;
    std::lock_guard lock(Mu);
    job->path = folder;
    job->file = lastElement(folder);
    job->progress = 1;
    job->proxy = proxies->Sorted();
    return {};
  }
  // A file that appeared at the name while this rendered stays, unless
  // asked to be replaced or it is this job's own from a run cut short.
  if (errs::Status placed = PlaceFile(temp, output, j.overwrite || !j.file.empty()); !placed) {
    removeTemp();
    // Only a name already in use gets this advice; other errors pass through as they are.
    if (placed.error().code() == std::errc::file_exists)
      return errs::Error(errs::Kind::conflict,
                         fmt::format("there is already a file at {}: pick another name, or say "
                                     "overwrite to replace it",
                                     output));
    return placed.error();
  }
  if (captions)
    if (errs::Status st = safefile::Write(captionsPath, *captions, 0644); !st) {
      // A failed job leaves no file behind, as when it fails before the rename.
      std::error_code ec;
      fs::remove(output, ec);
      return st;
    }
  {
    std::lock_guard lock(Mu);
    // From here the path names a real file. It is recorded along with the "checking" status, so no
    // reader holding Mu sees one without the other.
    job->path = output;
    job->file = lastElement(output);
    job->proxy = proxies->Sorted();
    job->To("checking");
  }
  // Journalled with its path, so a crash while it is measured renders it
  // again in place rather than beside it under a new name; the journal
  // first, so whoever sees the change finds it on disk too.
  Save();
  emit(job);
  // A check that yields nothing leaves qc as it was, and the render still succeeds.
  if (auto qc = renderQC(stop, output, first, end, rate)) {
    std::lock_guard lock(Mu);
    job->qc = nlohmann::json::parse(jsonform::toJSON(*qc));
  }
  return {};
}

}  // namespace tulvo::jobs
