#include "internal/jsonform/stream_read.h"

#include <cmath>

namespace tulvo::jsonform::detail {

using Kind = Scalar::Kind;

void take(const Scalar& e, bool& v) {
  if (e.kind == Kind::null) return;
  if (e.kind != Kind::boolean) throw GiveUp{};
  v = e.flag;
}

void take(const Scalar& e, int64_t& v) {
  switch (e.kind) {
    case Kind::null:
      return;
    case Kind::whole:
      if (e.whole > static_cast<uint64_t>(kMaxInt)) throw GiveUp{};
      v = static_cast<int64_t>(e.whole);
      return;
    case Kind::integer:
      if (e.integer > kMaxInt || e.integer < -kMaxInt) throw GiveUp{};
      v = e.integer;
      return;
    case Kind::fraction: {
      double d = e.fraction;
      if (!std::isfinite(d) || std::floor(d) != d || std::fabs(d) > static_cast<double>(kMaxInt))
        throw GiveUp{};
      v = static_cast<int64_t>(d);
      return;
    }
    default:
      throw GiveUp{};
  }
}

void take(const Scalar& e, double& v) {
  switch (e.kind) {
    case Kind::null:
      return;
    case Kind::whole:
      v = static_cast<double>(e.whole);
      return;
    case Kind::integer:
      v = static_cast<double>(e.integer);
      return;
    case Kind::fraction:
      if (!std::isfinite(e.fraction)) throw GiveUp{};
      v = e.fraction;
      return;
    default:
      throw GiveUp{};
  }
}

void take(const Scalar& e, std::string& v) {
  if (e.kind == Kind::null) return;
  if (e.kind != Kind::text) throw GiveUp{};
  v = std::move(*e.text);
}

void take(const Scalar& e, nlohmann::json& v) {
  switch (e.kind) {
    case Kind::null:
      v = nullptr;
      return;
    case Kind::boolean:
      v = e.flag;
      return;
    case Kind::integer:
      v = e.integer;
      return;
    case Kind::whole:
      v = e.whole;
      return;
    case Kind::fraction:
      v = e.fraction;
      return;
    case Kind::text:
      v = std::move(*e.text);
      return;
  }
}

const SlotOps kSkipSlot{[](void*, const Scalar&) {},
                        [](void*, bool, StreamReader& r) { r.skip(); }};

void StreamReader::build(nlohmann::json& j, bool object) {
  j = object ? nlohmann::json::object() : nlohmann::json::array();
  built_.push_back(&j);
}

Slot StreamReader::next() {
  if (frames_.empty()) {
    if (rootTaken_) throw GiveUp{};
    rootTaken_ = true;
    return root_;
  }
  Frame& f = frames_.back();
  return f.ops->element ? f.ops->element(f) : f.pending;
}

nlohmann::json* StreamReader::nextBuilt() {
  nlohmann::json& top = *built_.back();
  if (top.is_object()) return builtMember_;
  return &top.get_ref<nlohmann::json::array_t&>().emplace_back();
}

void StreamReader::scalar(const Scalar& e) {
  if (skipping_) return;
  if (!built_.empty()) {
    take(e, *nextBuilt());
    return;
  }
  Slot s = next();
  s.ops->scalar(s.target, e);
}

void StreamReader::open(bool object) {
  if (++depth_ > kMaxDepth) throw GiveUp{};
  if (skipping_) {
    ++skipping_;
  } else if (!built_.empty()) {
    build(*nextBuilt(), object);
  } else {
    Slot s = next();
    s.ops->open(s.target, object, *this);
  }
}

void StreamReader::close() {
  --depth_;
  if (skipping_)
    --skipping_;
  else if (!built_.empty())
    built_.pop_back();
  else
    frames_.pop_back();
}

bool StreamReader::null() {
  scalar({});
  return true;
}

bool StreamReader::boolean(bool v) {
  scalar({.kind = Kind::boolean, .flag = v});
  return true;
}

bool StreamReader::number_integer(int64_t v) {
  scalar({.kind = Kind::integer, .integer = v});
  return true;
}

bool StreamReader::number_unsigned(uint64_t v) {
  scalar({.kind = Kind::whole, .whole = v});
  return true;
}

bool StreamReader::number_float(double v, const std::string&) {
  scalar({.kind = Kind::fraction, .fraction = v});
  return true;
}

bool StreamReader::string(std::string& v) {
  scalar({.kind = Kind::text, .text = &v});
  return true;
}

bool StreamReader::binary(nlohmann::json::binary_t&) { throw GiveUp{}; }

bool StreamReader::start_object(std::size_t) {
  open(true);
  return true;
}

bool StreamReader::key(std::string& key) {
  if (skipping_) return true;
  if (!built_.empty()) {
    builtMember_ = &(*built_.back())[key];
    return true;
  }
  Frame& f = frames_.back();
  f.pending = f.ops->key(f, key);
  return true;
}

bool StreamReader::end_object() {
  close();
  return true;
}

bool StreamReader::start_array(std::size_t) {
  open(false);
  return true;
}

bool StreamReader::end_array() {
  close();
  return true;
}

bool StreamReader::parse_error(std::size_t, const std::string&, const nlohmann::json::exception&) {
  throw GiveUp{};
}

bool readStream(std::string_view text, Slot root) {
  StreamReader r(root);
  try {
    return nlohmann::json::sax_parse(text.begin(), text.end(), &r);
  } catch (const GiveUp&) {
    return false;
  }
}

}  // namespace tulvo::jsonform::detail
