// Reading history/<id>/index.json. One canonical writer makes the index, so
// its form is read here directly: keys in their written order, compact,
// plain strings and whole numbers. Anything else, and anything this reader
// is not sure of, goes to the record reader, whose answer and message are
// the rule; the commands of a step are always read by it.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "internal/engine/session/history.h"
#include "internal/jsonform/record.h"

namespace tulvo::engine {
namespace {

// The length of the valid UTF-8 sequence at p (which starts with a byte
// of 0x80 or more), or 0: no overlong forms, surrogates or code points
// beyond U+10FFFF.
size_t utf8At(const unsigned char* p, const unsigned char* end) {
  const unsigned char c = p[0];
  size_t n = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (static_cast<size_t>(end - p) < n) return 0;
  if (p[1] < lo || p[1] > hi) return 0;
  for (size_t i = 2; i < n; ++i)
    if (p[i] < 0x80 || p[i] > 0xBF) return 0;
  return n;
}

class Scan {
 public:
  explicit Scan(std::string_view text)
      : p_(reinterpret_cast<const unsigned char*>(text.data())), end_(p_ + text.size()) {}

  bool done() const { return p_ == end_; }

  bool lit(char c) {
    if (p_ == end_ || *p_ != static_cast<unsigned char>(c)) return false;
    ++p_;
    return true;
  }

  bool peek(char c) const { return p_ != end_ && *p_ == static_cast<unsigned char>(c); }

  // "key": as the writer puts it.
  bool key(std::string_view k) {
    if (static_cast<size_t>(end_ - p_) < k.size() + 3 || p_[0] != '"' ||
        std::memcmp(p_ + 1, k.data(), k.size()) != 0 || p_[k.size() + 1] != '"' ||
        p_[k.size() + 2] != ':')
      return false;
    p_ += k.size() + 3;
    return true;
  }

  // ,"key": when it comes next; a key left out when empty.
  bool maybe(std::string_view k) {
    if (!peek(',')) return false;
    ++p_;
    if (key(k)) return true;
    --p_;
    return false;
  }

  // A string in valid UTF-8 without control characters. Of the \u escapes
  // only those the writer makes are taken (no surrogates, no NUL).
  bool string(std::string& out) {
    if (!lit('"')) return false;
    out.clear();
    const unsigned char* from = p_;
    auto flush = [&] {
      out.append(reinterpret_cast<const char*>(from), static_cast<size_t>(p_ - from));
    };
    while (p_ != end_) {
      const unsigned char c = *p_;
      if (c == '"') {
        flush();
        ++p_;
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        flush();
        if (!escape(out)) return false;
        from = p_;
        continue;
      }
      if (c < 0x80) {
        ++p_;
        continue;
      }
      const size_t n = utf8At(p_, end_);
      if (n == 0) return false;
      p_ += n;
    }
    return false;
  }

  // One escape at the backslash, appended to out.
  bool escape(std::string& out) {
    if (end_ - p_ < 2) return false;
    const unsigned char e = p_[1];
    p_ += 2;
    switch (e) {
      case '"':
        out += '"';
        return true;
      case '\\':
        out += '\\';
        return true;
      case '/':
        out += '/';
        return true;
      case 'b':
        out += '\b';
        return true;
      case 'f':
        out += '\f';
        return true;
      case 'n':
        out += '\n';
        return true;
      case 'r':
        out += '\r';
        return true;
      case 't':
        out += '\t';
        return true;
      case 'u':
        break;
      default:
        return false;
    }
    if (end_ - p_ < 4) return false;
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) {
      const unsigned char h = *p_++;
      u <<= 4;
      if (h >= '0' && h <= '9')
        u |= h - '0';
      else if (h >= 'a' && h <= 'f')
        u |= h - 'a' + 10;
      else if (h >= 'A' && h <= 'F')
        u |= h - 'A' + 10;
      else
        return false;
    }
    if (u == 0 || (u >= 0xD800 && u <= 0xDFFF)) return false;
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x800) {
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
    return true;
  }

  // A whole number in plain spelling within the bound every whole-number
  // field keeps.
  bool integer(int64_t& out) {
    const bool minus = lit('-');
    const unsigned char* from = p_;
    int64_t v = 0;
    while (p_ != end_ && *p_ >= '0' && *p_ <= '9' && p_ - from < 14) v = v * 10 + (*p_++ - '0');
    const auto digits = p_ - from;
    if (digits == 0 || digits > 13 || (digits > 1 && *from == '0') || (minus && v == 0) ||
        v >= jsonform::kMaxInt)
      return false;
    if (p_ != end_ && (*p_ == '.' || *p_ == 'e' || *p_ == 'E' || (*p_ >= '0' && *p_ <= '9')))
      return false;
    out = minus ? -v : v;
    return true;
  }

  bool boolean(bool& out) {
    for (const auto& [word, value] :
         {std::pair{std::string_view("true"), true}, std::pair{std::string_view("false"), false}})
      if (static_cast<size_t>(end_ - p_) >= word.size() &&
          std::memcmp(p_, word.data(), word.size()) == 0) {
        p_ += word.size();
        out = value;
        return true;
      }
    return false;
  }

  // The text of the array that starts here, found by its brackets outside
  // strings; whether it is JSON at all is the record reader's to say.
  bool array(std::string_view& out) {
    if (!peek('[')) return false;
    const unsigned char* from = p_;
    int depth = 0;
    while (p_ != end_) {
      const unsigned char c = *p_++;
      if (c == '"') {
        while (p_ < end_ && *p_ != '"') p_ += *p_ == '\\' ? 2 : 1;
        if (p_ >= end_) return false;
        ++p_;
      } else if (c == '[' || c == '{') {
        // Well inside the depth the whole index may reach.
        if (++depth > 64) return false;
      } else if (c == ']' || c == '}') {
        if (--depth == 0) {
          out =
              std::string_view(reinterpret_cast<const char*>(from), static_cast<size_t>(p_ - from));
          return true;
        }
      }
    }
    return false;
  }

 private:
  const unsigned char* p_;
  const unsigned char* end_;
};

// The keys every entry starts with, and the text of its commands (empty
// when it has none).
template <class Entry>
bool front(Scan& s, Entry& e, std::string_view& ops) {
  if (!s.lit('{') || !s.key("rev") || !s.integer(e.rev) || !s.lit(',') || !s.key("label") ||
      !s.string(e.label) || !s.lit(',') || !s.key("by") || !s.string(e.by))
    return false;
  if (s.maybe("agent") && !s.string(e.agent)) return false;
  if (!s.lit(',') || !s.key("time") || !s.string(e.time)) return false;
  ops = {};
  return !s.maybe("ops") || s.array(ops);
}

template <class Entry, class F>
bool list(Scan& s, std::vector<Entry>& out, F&& one) {
  if (!s.lit('[')) return false;
  if (s.lit(']')) return true;
  do {
    if (!one(s, out.emplace_back())) return false;
  } while (s.lit(','));
  return s.lit(']');
}

class IndexReader {
 public:
  IndexReader(diskHistory& h, std::vector<size_t>* twins) : h_(h), twins_(twins) {}

  bool read(std::string_view text) {
    Scan s(text);
    auto step = [&](Scan& sc, diskStep& d) { return this->step(sc, d); };
    auto logged = [&](Scan& sc, StepInfo& i) { return this->logged(sc, i); };
    return s.lit('{') && s.key("rev") && s.integer(h_.rev) && s.lit(',') && s.key("updated") &&
           s.string(h_.updated) && s.lit(',') && s.key("undo") && list(s, h_.undo, step) &&
           s.lit(',') && s.key("redo") && list(s, h_.redo, step) && s.lit(',') && s.key("log") &&
           list(s, h_.log, logged) && s.lit('}') && s.done();
  }

 private:
  bool step(Scan& s, diskStep& d) {
    std::string_view ops;
    if (!front(s, d, ops) || (!ops.empty() && !commands(ops, d.ops))) return false;
    if (s.maybe("before") && !s.string(d.before)) return false;
    if (s.maybe("after") && !s.string(d.after)) return false;
    byRev_.try_emplace(d.rev, ops_.size());
    ops_.push_back(ops);
    return s.lit('}');
  }

  const diskStep& entry(size_t k) const {
    return k < h_.undo.size() ? h_.undo[k] : h_.redo[k - h_.undo.size()];
  }

  bool logged(Scan& s, StepInfo& i) {
    std::string_view ops;
    if (!front(s, i, ops)) return false;
    if (s.maybe("undo") && !s.boolean(i.undo)) return false;
    if (s.maybe("yours") && !s.integer(i.yours)) return false;
    if (!s.lit('}')) return false;
    size_t twin = 0;
    if (twins_) {
      // A step's log entry holds what its undo or redo entry holds.
      if (auto it = byRev_.find(i.rev); it != byRev_.end()) {
        const diskStep& d = entry(it->second);
        if (d.label == i.label && d.by == i.by && d.agent == i.agent && d.time == i.time &&
            ops_[it->second] == ops)
          twin = it->second + 1;
      }
      twins_->push_back(twin);
    }
    return twin != 0 || ops.empty() || commands(ops, i.ops);
  }

  // The commands of each text, read once for every entry that holds it.
  bool commands(std::string_view text, std::vector<Op>& out) {
    auto it = read_.find(text);
    if (it == read_.end()) {
      std::vector<Op> ops;
      if (!jsonform::fromJSON(text, ops)) return false;
      it = read_.emplace(text, std::move(ops)).first;
    }
    out = it->second;
    return true;
  }

  diskHistory& h_;
  std::vector<size_t>* twins_;
  std::vector<std::string_view> ops_;  // each undo or redo entry's commands
  std::unordered_map<int64_t, size_t> byRev_;
  std::unordered_map<std::string_view, std::vector<Op>> read_;
};

}  // namespace

errs::Status readIndex(std::string_view text, diskHistory& h, std::vector<size_t>* twins) {
  h = diskHistory{};
  if (twins) twins->clear();
  if (IndexReader(h, twins).read(text)) return {};
  h = diskHistory{};
  errs::Status s = jsonform::fromJSON(text, h);
  if (twins) twins->assign(h.log.size(), 0);
  return s;
}

}  // namespace tulvo::engine
