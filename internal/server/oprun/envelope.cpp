/*
 * Turns the outcome of an op into the JSON envelope sent back, and puts into words what an edit
 * changed. ChangedOf lists the clips an edit touched and takes its one-line summary from
 * SummarizeEffects. OpEnvelope builds either an error or a result, and WriteEnvelope then
 * serialises that envelope together with the same OpOut. Removed clips are looked up in the
 * timeline before the edit and the others in the one after, and either timeline may be null.
 */
#include "internal/server/oprun/envelope.h"

#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "internal/engine/model/timeline.h"
#include "internal/jsonform/record.h"
#include "internal/jsonform/writer.h"
#include "internal/server/oprun/edit.h"
#include "internal/textfmt/base64.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::oprun {

namespace {

// Past this many moved clips the moves are counted rather than named.
constexpr size_t kMovedListed = 12;
// Past this many the summary says the rest of the cut follows the edit.
constexpr size_t kMovedNamed = 6;

const engine::Clip* find(const engine::Timeline* t, const std::string& id) {
  return t ? engine::clip(*t, id) : nullptr;
}

// How the change block lists a clip.
std::string label(const engine::Timeline* t, const std::string& id) {
  const engine::Clip* c = find(t, id);
  // An unknown clip falls back to its bare id, so the list keeps one entry for each id; name
  // leaves such a clip out instead.
  if (!c) return id;
  if (c->title) return fmt::format("title “{}” ({})", ShortText(c->title->text), id);
  if (c->motion) return fmt::format("motion clip {} ({})", c->motion->name, id);
  if (c->adjustment) return fmt::format("adjustment layer on {} ({})", c->track, id);
  return fmt::format("{} on {} ({})", c->src, c->track, id);
}

nlohmann::json labels(const engine::Timeline* t, const std::vector<std::string>& ids) {
  nlohmann::json out = nlohmann::json::array();
  for (const std::string& id : ids) out.push_back(label(t, id));
  return out;
}

// How the summary names a clip; none for a clip that is not there.
std::optional<std::string> name(const engine::Timeline* t, const std::string& id) {
  const engine::Clip* c = find(t, id);
  if (!c) return std::nullopt;
  if (c->adjustment) return "the adjustment layer on " + c->track;
  if (c->motion) return "the motion clip " + c->motion->name;
  if (c->title) return "the title “" + ShortText(c->title->text) + "”";
  return c->src;
}

// The rate lengths are told in: the timeline after's, else the one
// before's, else 24, so a timeline without a rate never divides by zero.
double rateOf(const engine::Timeline* before, const engine::Timeline* after) {
  if (after && after->fps > 0) return after->fps;
  if (before && before->fps > 0) return before->fps;
  return 24;
}

}  // namespace

// Puts the text on one line of at most 32 code points. A text of 32 stays whole; one of 33 keeps
// its first 31 and gets the ellipsis as the 32nd. Cutting where a code point starts keeps a
// multibyte character from being split.
std::string ShortText(std::string_view text) {
  constexpr size_t kLongest = 32;
  std::string line(text);
  for (char& ch : line)
    if (ch == '\n') ch = ' ';
  size_t count = 0;
  size_t cut = 0;  // the byte where the 32nd code point starts
  for (size_t pos = 0; pos < line.size(); pos += textfmt::decode(line, pos).len) {
    if (count == kLongest - 1) cut = pos;
    if (++count > kLongest) return line.substr(0, cut) + "…";
  }
  return line;
}

// Null effects count as empty ones, so a change of name, frame size or rate is still reported when
// both timelines are given.
std::string SummarizeEffects(const engine::Effects* effects, const engine::Timeline* before,
                             const engine::Timeline* after) {
  static const engine::Effects none;
  const engine::Effects& fx = effects ? *effects : none;

  std::vector<std::string> names;
  std::set<std::string, std::less<>> seen;
  auto collect = [&](const engine::Timeline* t, const std::vector<std::string>& ids) {
    for (const std::string& id : ids) {
      auto n = name(t, id);
      // Names are told once, in the order first met. An ordinary clip is named by its source
      // alone, so two added clips from s1 read as one "touches s1", and the count of shots further
      // down is a count of distinct names.
      if (n && seen.insert(*n).second) names.push_back(std::move(*n));
    }
  };
  collect(after, fx.added);
  collect(after, fx.changed);
  // Removed clips are gone from the later timeline, so only the earlier one can still name them.
  collect(before, fx.removed);
  if (fx.moved.size() <= kMovedNamed) collect(after, fx.moved);

  std::vector<std::string> parts;
  if (names.size() > 3) {
    parts.push_back(fmt::format("touches {} shots", names.size()));
  } else if (!names.empty()) {
    parts.push_back(fmt::format("touches {}", fmt::join(names, ", ")));
  }
  if (fx.markers != 0) {
    const int64_t n = std::llabs(fx.markers);
    parts.push_back(
        fmt::format("{} marker{} {}", n, n == 1 ? "" : "s", fx.markers > 0 ? "added" : "removed"));
  }
  if (fx.duration != 0) {
    // The duration is in frames, so the rate turns it into seconds: -36 at 24 fps reads "−1.5 s".
    // The sign is printed separately, hence the absolute value.
    const double secs = static_cast<double>(std::llabs(fx.duration)) / rateOf(before, after);
    parts.push_back(fmt::format("{}{:.1f} s", fx.duration > 0 ? "+" : "−", secs));
  } else if (!names.empty()) {
    // Said only when clips were named, so an edit of markers alone does not mention the length.
    parts.push_back("length unchanged");
  }
  if (fx.moved.size() > kMovedNamed) parts.push_back("what follows moves with it");
  if (before && after) {
    if (before->name != after->name) parts.push_back("renamed “" + ShortText(after->name) + "”");
    if (before->w != after->w || before->h != after->h)
      parts.push_back(fmt::format("frame {}×{}", after->w, after->h));
    if (before->fps != after->fps) parts.push_back(textfmt::ShortNumber(after->fps) + " fps");
  }
  if (parts.empty()) return "no change";
  return fmt::format("{}", fmt::join(parts, " · "));
}

// Without effects the object stays empty, with no summary either. Empty lists are left out, so a
// reader must allow for missing keys.
nlohmann::json ChangedOf(const engine::Effects* effects, const engine::Timeline* before,
                         const engine::Timeline* after) {
  nlohmann::json out = nlohmann::json::object();
  if (!effects) return out;
  out["summary"] = SummarizeEffects(effects, before, after);
  if (!effects->added.empty()) out["added"] = labels(after, effects->added);
  if (!effects->removed.empty()) out["removed"] = labels(before, effects->removed);
  if (!effects->changed.empty()) out["changed"] = labels(after, effects->changed);
  // The type of "moved" depends on the count: up to 12 clips give an array of labels, 13 give the
  // string "13 clips". From 7 to 12 they are listed here although the summary no longer names
  // them.
  if (effects->moved.size() > kMovedListed) {
    out["moved"] = fmt::format("{} clips", effects->moved.size());
  } else if (!effects->moved.empty()) {
    out["moved"] = labels(after, effects->moved);
  }
  // Unlike the summary, this keeps the sign in the number and does not round.
  if (effects->duration != 0)
    out["length_change_s"] = static_cast<double>(effects->duration) / rateOf(before, after);
  return out;
}

nlohmann::json OpEnvelope(const errs::Error* err, int64_t revision, bool withPictures,
                          const server::OpOut& out) {
  nlohmann::json env = nlohmann::json::object();
  env["status"] = "ok";
  env["revision"] = revision;
  // An error ends the envelope early: nothing from out is used, and the revision is the one passed
  // in.
  if (err) {
    const std::string text = err->message();
    env["status"] = "error";
    env["error"] = text;
    // The hint is dropped when the message already contains it, so it is not told twice.
    if (std::string hint = errs::HintOf(*err);
        !hint.empty() && text.find(hint) == std::string::npos)
      env["hint"] = std::move(hint);
    if (auto i = err->batchIndex()) env["op_index"] = *i;
    return env;
  }

  std::vector<std::string> warnings = out.Warnings;
  nlohmann::json result = out.Result;
  if (out.Edit) {
    // The edit's own revision replaces the one passed in.
    env["revision"] = out.Edit->revision;
    env["changed"] = out.Edit->changed;
    // Findings the edit added follow the op's own warnings, each as the check's name and its
    // message.
    if (out.Edit->checks)
      for (const engine::Finding& f : out.Edit->checks->added)
        warnings.push_back(f.check + ": " + f.msg);
    // A result the op set itself takes precedence; the edit fills in only when there is none.
    if (result.is_null()) result = server::toJSON(*out.Edit);
  }
  env["result"] = std::move(result);
  if (!out.Note.empty()) env["note"] = out.Note;
  if (!warnings.empty()) env["warnings"] = std::move(warnings);
  if (withPictures && !out.Images.empty()) {
    nlohmann::json images = nlohmann::json::array();
    // JSON strings hold text, so the image bytes go out as Base64.
    for (const std::string& img : out.Images) images.push_back(textfmt::Base64(img));
    env["images"] = std::move(images);
  }
  return env;
}

void WriteEnvelope(server::Response& res, const nlohmann::json& env, const server::OpOut& out) {
  std::string body;
  jsonform::Writer w(body);
  w.beginObject();
  for (const auto& [key, value] : env.items()) {
    w.key(key);
    // For an edit, jsonform's own text of the record is written in place of the value under this
    // key. An error envelope from OpEnvelope has no such key, so it never gets here.
    if (key == "result" && out.Edit)
      w.raw(jsonform::toJSON(*out.Edit));
    else
      w.any(value);
  }
  w.endObject();
  body += '\n';
  res.set(server::http::field::content_type, "application/json");
  res.set(server::http::field::cache_control, "no-store");
  res.body() = std::move(body);
}

}  // namespace tulvo::oprun
