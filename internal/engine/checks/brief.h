// A proposal's brief: what an edit must deliver, checked against the
// proposal's result timeline, and its summary.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "internal/engine/model/records.h"
#include "internal/engine/model/sources.h"
#include "internal/errs/error.h"
#include "internal/jsonform/record.h"

namespace tulvo::engine {

inline constexpr size_t kBriefItems = 40;

struct BriefItem {
  int64_t item = 0;
  std::string kind;
  std::string text;
  double min = 0;
  double max = 0;
  double seconds = 0;
  std::string aspect;
  double fps = 0;
  std::string words;
  std::string src;
  std::vector<std::string> srcs;
  std::string state;
  std::string found;
  std::string hint;
  std::string note;

  bool operator==(const BriefItem&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    using B = BriefItem;
    return std::tuple{
        omitEmpty("item", &B::item),     field("kind", &B::kind),
        field("text", &B::text),         omitEmpty("min", &B::min),
        omitEmpty("max", &B::max),       omitEmpty("seconds", &B::seconds),
        omitEmpty("aspect", &B::aspect), omitEmpty("fps", &B::fps),
        omitEmpty("words", &B::words),   omitEmpty("src", &B::src),
        omitEmpty("srcs", &B::srcs),     field("state", &B::state),
        omitEmpty("found", &B::found),   omitEmpty("hint", &B::hint),
        omitEmpty("note", &B::note),
    };
  }
};

// The agent's mark on a note item.
struct BriefMark {
  int64_t item = 0;
  std::string state;
  std::string note;
  std::string why;

  static constexpr auto fields() {
    using namespace jsonform;
    using M = BriefMark;
    return std::tuple{field("item", &M::item), field("state", &M::state), field("note", &M::note),
                      omitEmpty("why", &M::why)};
  }
};

struct Summary {
  int64_t met = 0;
  int64_t of = 0;
  std::vector<std::string> missed;
  std::vector<std::string> not_marked;

  bool operator==(const Summary&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    using S = Summary;
    return std::tuple{field("met", &S::met), field("of", &S::of), omitEmpty("missed", &S::missed),
                      omitEmpty("not_marked", &S::not_marked)};
  }
};

// Refuses a bad brief; trims the texts and sets unknown note states to
// "open" in the given list.
errs::Status ValidBrief(std::vector<BriefItem>& items);

// A checked copy of the items; without a timeline only the texts are
// filled in.
std::vector<BriefItem> CheckBrief(const Sources& sources, const Timeline* t,
                                  const std::vector<BriefItem>& items);

// None for an empty brief.
std::optional<Summary> BriefSummary(const std::vector<BriefItem>& items);

std::string briefText(const Sources& sources, const BriefItem& item);
errs::Result<double> aspectOf(std::string_view shape);
std::vector<std::string> sayWords(std::string_view text);
std::vector<std::string> heardWords(const Sources& sources, const Timeline& t);

}  // namespace tulvo::engine
