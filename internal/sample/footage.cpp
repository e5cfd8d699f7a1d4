/*
 * Renders one synthesised music track and then the films of the shot table, running FFmpeg once
 * for each file. Output is written in a temporary work folder, renamed to its final path and only
 * then reported through the callback, so callers are handed finished files. The path list and the
 * shot table are tied by index: the music is entry 0 and shot i is entry i + 1. The first step
 * that fails ends the run with its error, and what was placed before it stays.
 */
#include "internal/sample/footage.h"

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "internal/project/ff.h"
#include "internal/project/ff_stream.h"
#include "internal/safefile/write.h"
#include "internal/sample/stills.h"

namespace tulvo::sample {

namespace fs = std::filesystem;

namespace {

// The rate and the length are written again in drift and in the FFmpeg arguments of Make, so all
// of them have to change together.
constexpr int kFilmFrames = 125;  // 5 s at 25 frames a second
constexpr int kMusicSeconds = 48;

// In zoompan, on is the output frame number, so on/FRAMES climbs from 0 to just under 1:
// "1+0.05*on/FRAMES" zooms from 1 to nearly 1.05. iw-iw/zoom is the room the visible window has to
// move in, so a factor between 0 and 1 keeps it inside the picture.
const std::array<Shot, 8> kShots{{
    {"far.jpg", "Far away", "1+0.05*on/FRAMES", "(iw-iw/zoom)*0.64", "(ih-ih/zoom)*0.86"},
    {"walk.jpg", "The walk", "1.14", "(iw-iw/zoom)*(0.15+0.7*on/FRAMES)", "(ih-ih/zoom)*0.5"},
    {"step.jpg", "Footstep", "1+0.08*on/FRAMES", "(iw-iw/zoom)*0.8", "(ih-ih/zoom)*0.4"},
    {"down.jpg", "Setting it down", "1.09-0.09*on/FRAMES", "(iw-iw/zoom)*0.4", "(ih-ih/zoom)*0.6"},
    {"door.jpg", "The door", "1+0.06*on/FRAMES", "(iw-iw/zoom)*0.5", "(ih-ih/zoom)*0.62"},
    {"reach.jpg", "Reaching", "1+0.07*on/FRAMES", "(iw-iw/zoom)*0.5", "(ih-ih/zoom)*0.4"},
    {"open.jpg", "Open", "1.09-0.09*on/FRAMES", "(iw-iw/zoom)*0.5", "(ih-ih/zoom)*0.7"},
    {"inside.jpg", "Inside", "1+0.07*on/FRAMES", "(iw-iw/zoom)*0.5", "(ih-ih/zoom)*0.5"},
}};

std::string withFrames(std::string expr) {
  const std::string word = "FRAMES", count = std::to_string(kFilmFrames);
  // Searching resumes after the inserted number: "1+0.05*on/FRAMES" becomes "1+0.05*on/125".
  for (size_t at = expr.find(word); at != std::string::npos; at = expr.find(word, at))
    expr.replace(at, word.size(), count), at += count.size();
  return expr;
}

errs::Status place(const fs::path& made, const std::string& path,
                   const std::function<void(const std::string&)>& placed) {
  std::error_code ec;
  // The work folder lies inside the destination folder, so this is normally a move within one file
  // system, and a file already at path is replaced.
  fs::rename(made, path, ec);
  if (ec) return errs::Error::System("rename", made.string(), ec);
  placed(path);
  return {};
}

// A folder of its own inside folder, removed with everything in it when
// this ends.
class WorkFolder {
 public:
  static errs::Result<std::unique_ptr<WorkFolder>> In(const std::string& folder) {
    std::string name = (fs::path(folder) / ".sample-XXXXXX").string();
    // mkdtemp writes the real letters over the X's in place, so name holds the folder's actual
    // path afterwards.
    if (!::mkdtemp(name.data()))
      return errs::Error::System("mkdtemp", name, std::error_code(errno, std::generic_category()));
    return std::unique_ptr<WorkFolder>(new WorkFolder(name));
  }
  ~WorkFolder() {
    std::error_code ec;
    // The error-code form keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path, ec);
  }
  const fs::path path;

 private:
  explicit WorkFolder(std::string p) : path(std::move(p)) {}
};

// An unknown name gives an empty view and no error, so each Still in the table must match a
// carried name exactly.
std::string_view stillBytes(const std::string& name) {
  for (const auto& f : Stills())
    if (f.name == name) return f.bytes;
  return {};
}

}  // namespace

std::string Shot::drift() const {
  // The photograph is enlarged to 3840 wide before the move because zoompan steps by whole pixels:
  // at a third of an output pixel each, slow moves look smoother. The -2 keeps the proportions
  // with an even height.
  return fmt::format(
      "scale={}:-2,zoompan=z='{}':x='{}':y='{}':d={}:s={}x{}:fps={},noise=alls=5:allf=t,"
      "format=yuv420p",
      3840, withFrames(Zoom), withFrames(X), withFrames(Y), kFilmFrames, 1280, 720, 25);
}

std::span<const Shot> Shots() { return kShots; }

std::vector<std::string> Files(const std::string& folder) {
  std::vector<std::string> files{(fs::path(folder) / "Music.m4a").string()};
  for (const Shot& shot : kShots)
    files.push_back((fs::path(folder) / (shot.Name + ".mp4")).string());
  return files;
}

errs::Status Make(std::stop_token stop, const std::string& folder,
                  const std::function<void(const std::string& path)>& placed) {
  if (auto st = safefile::MakeDirs(folder, 0755); !st) return st;
  // Held until Make returns, so every return below also removes the folder and any half-made file.
  auto work = WorkFolder::In(folder);
  if (!work) return work.error();
  const fs::path& tmp = (*work)->path;
  const auto files = Files(folder);

  // mod(t,2.4) restarts the decay, so the 220 Hz note is struck at 0, 2.4, 4.8 s and so on; the
  // 330 Hz one, shifted by 1.2, is struck at 3.6, 8.4 s and so on.
  const char* tune =
      "0.20*sin(2*PI*55*t)*(0.6+0.4*sin(2*PI*0.09*t))+0.09*sin(2*PI*82.5*t)*(0.5+0.5*sin(2*PI*0."
      "13*t))+0.42*exp(-2.2*mod(t,2.4))*sin(2*PI*220*t)+0.22*exp(-1.6*mod(t+1.2,4.8))*sin(2*PI*"
      "330*t)+0.015*random(0)";
  fs::path music = tmp / "music.m4a";
  if (auto st = project::FF(
          stop,
          {"-f", "lavfi", "-i", fmt::format("aevalsrc='{}':s=48000:d={}", tune, kMusicSeconds),
           "-af",
           fmt::format("lowpass=f=2200,afade=t=in:d=2,afade=t=out:st={}:d=4", kMusicSeconds - 4),
           "-c:a", "aac", "-b:a", "160k", project::FileArg(music.string())});
      !st)
    return errs::Error("the music", "", st.error());
  if (auto st = place(music, files[0], placed); !st) return st;

  for (size_t i = 0; i < kShots.size(); ++i) {
    const Shot& shot = kShots[i];
    fs::path photo = tmp / shot.Still;
    if (auto st = safefile::Write(photo.string(), stillBytes(shot.Still), 0644); !st) return st;
    fs::path film = tmp / fmt::format("{}.mp4", i);
    // -loop 1 repeats the still without end, so -t 5 is what finishes the film.
    if (auto st = project::FF(
            stop, {"-loop", "1", "-i", project::FileArg(photo.string()), "-t", "5", "-r", "25",
                   "-vf", shot.drift(), "-c:v", "libx264", "-preset", "veryfast", "-crf", "22",
                   "-movflags", "+faststart", project::FileArg(film.string())});
        !st)
      return errs::Error(shot.Name, "", st.error());
    if (auto st = place(film, files[i + 1], placed); !st) return st;
  }
  return {};
}

}  // namespace tulvo::sample
