/*
 * Turns one line of JSON into a Hello, wire or Forget request, or into the reason it is refused.
 * ReadRequest parses the line to a tree, decodeRequest picks the request by its op, and decode and
 * the decodeRecord overloads call one another down the tree, with Members finding the keys. A
 * chain of At values on the stack follows that descent, so a refusal can say where it arose. The
 * first mismatch ends the descent by a throw, so the order of the calls in a decodeRecord decides
 * which of several faults is reported.
 */
#include "internal/gpu/wire/read.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

#include "internal/gpu/wire/json_tree.h"

namespace tulvo::gpu {
namespace {

using Kind = JsonTree::Kind;

// Where a value lies in the request, kept on the stack and turned into text
// only for a refusal.
struct At {
  // Points into a caller's stack frame, so an At must not be kept beyond the call it is passed to.
  const At* up = nullptr;
  const char* key = nullptr;  // a member, or
  std::size_t index = 0;      // an element when key is null

  // Builds the path outermost part first: the chain layers, 0, pic, off gives "layers[0].pic.off".
  // The dot is left out when nothing stands before a key.
  std::string text() const {
    std::string up_text = up ? up->text() : "";
    if (key) return up_text.empty() ? key : up_text + "." + key;
    return up_text + "[" + std::to_string(index) + "]";
  }
};

// A refusal travels as this exception inside ReadRequest only.
struct Refused {
  std::string reason;
};

// A null position means the request object itself, and the reason then carries no " at" part.
[[noreturn]] void refuse(std::string reason, const At* at) {
  if (at) reason += " at " + at->text();
  throw Refused{std::move(reason)};
}

// Describes the value for an "invalid type" reason. A number with a fraction or exponent is quoted
// as it was written, so 1e0 is reported as `1e0` and not as 1.
std::string found(const JsonTree& v) {
  switch (v.kind) {
    case Kind::null:
      return "null";
    case Kind::boolean:
      return v.flag ? "boolean `true`" : "boolean `false`";
    case Kind::integer:
      return "integer `" + std::to_string(v.integer) + "`";
    case Kind::unsignedInteger:
      return "integer `" + std::to_string(v.unsignedInteger) + "`";
    case Kind::number:
      return "floating point `" + v.text + "`";
    case Kind::string:
      return "string \"" + v.text + "\"";
    case Kind::array:
      return "array";
    case Kind::object:
      return "object";
  }
  return "value";
}

// Serves for integers out of range too: 4294967296 for a 32-bit field is reported as an invalid
// type, expected u32.
[[noreturn]] void wrongType(const JsonTree& v, const char* expected, const At* at) {
  refuse("invalid type: " + found(v) + ", expected " + expected, at);
}

// decode evaluates this at compile time, so an integer type not listed here stops the build until
// it is given a name.
template <class T>
constexpr const char* integerName() {
  if constexpr (std::is_same_v<T, std::uint32_t>) return "u32";
  if constexpr (std::is_same_v<T, std::uint64_t>) return "u64";
  if constexpr (std::is_same_v<T, std::int32_t>) return "i32";
}

// These two traits let decode tell fixed arrays, whose length is checked, from vectors, which take
// the length the request gives.
template <class T>
struct IsStdArray : std::false_type {};
template <class V, std::size_t N>
struct IsStdArray<std::array<V, N>> : std::true_type {};
template <class T>
struct IsStdVector : std::false_type {};
template <class V>
struct IsStdVector<std::vector<V>> : std::true_type {};

// The nearest 32-bit float to a number, rounded once from its spelling.
float toFloat(const JsonTree& v, const At* at) {
  switch (v.kind) {
    case Kind::integer:
      return static_cast<float>(v.integer);
    case Kind::unsignedInteger:
      // The cast goes straight from 64 bits to a float, so this path rounds once as well: 16777217
      // becomes 16777216.
      return static_cast<float>(v.unsignedInteger);
    case Kind::number: {
      float f = 0;
      auto [end, ec] = std::from_chars(v.text.data(), v.text.data() + v.text.size(), f);
      // Past the float range the parser's double, rounded again, gives
      // infinity or zero as the nearest value does.
      if (ec == std::errc::result_out_of_range) return static_cast<float>(std::stod(v.text));
      // The whole spelling must be used up; a number read only in part is refused.
      if (ec != std::errc{} || end != v.text.data() + v.text.size()) wrongType(v, "f32", at);
      return f;
    }
    default:
      wrongType(v, "f32", at);
  }
}

// Declared ahead because Members calls decode, and decode comes back to Members through
// decodeRecord.
template <class T>
void decode(const JsonTree& v, T& out, const At* at);

// The members of one object. Each field is looked up by its key once, so a
// known key given twice is found and unknown keys are never looked at.
class Members {
 public:
  Members(const JsonTree& v, const At* at) : v_(v), at_(at) {
    if (v.kind != Kind::object) wrongType(v, "an object", at);
  }

  // A member that may not be absent.
  template <class T>
  void required(const char* key, T& out) {
    const JsonTree* m = find(key);
    // A missing field is placed at the object that lacks it, as in "missing field `mix` at
    // layers[0].nodes[0]", while a fault inside a value is placed at the member itself.
    if (!m) refuse(std::string("missing field `") + key + "`", at_);
    At here{at_, key};
    decode(*m, out, &here);
  }
  // A member that keeps its default when absent; null is no value for it.
  template <class T>
  void defaulted(const char* key, T& out) {
    if (const JsonTree* m = find(key)) {
      At here{at_, key};
      decode(*m, out, &here);
    }
  }
  // A member that may be none: absent or null.
  template <class Box>
  void optional(const char* key, Box& out) {
    // The lookup runs before the test for null, so a key given twice is refused even when its
    // values are null.
    const JsonTree* m = find(key);
    if (!m || m->kind == Kind::null) return;
    At here{at_, key};
    // Other boxes must offer an emplace() that makes a default value and returns a reference to
    // it; decode then fills that value in place.
    if constexpr (std::is_same_v<Box, std::string>)
      decode(*m, out, &here);  // a text whose absent value is the empty one
    else
      decode(*m, out.emplace(), &here);
  }

 private:
  const JsonTree* find(const char* key) {
    const JsonTree* hit = nullptr;
    // The scan goes on after a hit, since stopping there would let a second copy of the key pass
    // unnoticed. It relies on keys and items running in parallel, the value of keys[k] being
    // items[k].
    for (std::size_t k = 0; k < v_.keys.size(); ++k) {
      if (v_.keys[k] != key) continue;
      if (hit) refuse(std::string("duplicate field `") + key + "`", at_);
      hit = &v_.items[k];
    }
    return hit;
  }

  // The tree and the position are borrowed, so both must outlive this object.
  const JsonTree& v_;
  const At* at_;
};

// W and H are not read here: the decoder of wirePic sets them from the picture's own size, and a
// yuv object that carries them has them skipped as unknown keys.
void decodeRecord(const JsonTree& v, Form& r, const At* at) {
  Members m(v, at);
  m.required("bytes", r.bytes);
  m.required("depth", r.depth);
  m.defaulted("high", r.high);
  m.defaulted("sx", r.sx);
  m.defaulted("sy", r.sy);
  m.defaulted("semi", r.semi);
  m.defaulted("alpha", r.alpha);
  m.defaulted("full", r.full);
  m.required("kr", r.kr);
  m.required("kb", r.kb);
  m.required("off", r.off);
  m.required("stride", r.stride);
  m.required("size", r.size);
}

void decodeRecord(const JsonTree& v, wirePic& r, const At* at) {
  Members m(v, at);
  m.required("off", r.off);
  m.required("w", r.w);
  m.required("h", r.h);
  m.required("fmt", r.fmt);
  m.optional("yuv", r.yuv);
  // The picture's own size is the frame's.
  if (r.yuv) {
    // This has to follow the reads of w, h and yuv above, which supply both the source and the
    // target.
    r.yuv->W = r.w;
    r.yuv->H = r.h;
  }
}

// Only the kind must be given; anything else left out keeps its initial value from FX, so
// {"kind":"glow"} is a complete effect.
void decodeRecord(const JsonTree& v, FX& r, const At* at) {
  Members m(v, at);
  m.required("kind", r.kind);
  m.defaulted("v", r.v);
  m.defaulted("boxes", r.boxes);
  m.defaulted("f", r.f);
  m.optional("tint", r.tint);
  m.defaulted("p", r.p);
  m.defaulted("i", r.i);
  m.defaulted("bands", r.bands);
}

void decodeRecord(const JsonTree& v, wireXf& r, const At* at) {
  Members m(v, at);
  m.required("w", r.w);
  m.required("h", r.h);
  m.required("cx", r.cx);
  m.required("cy", r.cy);
  m.required("rot", r.rot);
  m.optional("inv", r.inv);
}

void decodeRecord(const JsonTree& v, Wheels& r, const At* at) {
  Members m(v, at);
  m.required("gain", r.gain);
  m.required("lift", r.lift);
  m.required("gamma", r.gamma);
}

void decodeRecord(const JsonTree& v, Lut& r, const At* at) {
  Members m(v, at);
  m.required("off", r.off);
  m.required("n", r.n);
}

void decodeRecord(const JsonTree& v, wireGrade& r, const At* at) {
  Members m(v, at);
  m.required("m", r.m);
  m.optional("wheels", r.wheels);
  m.optional("curve", r.curve);
  m.optional("lut", r.lut);
  // Left out, this keeps the 1 set in wireGrade, whereas a node must state its own mix.
  m.defaulted("mix", r.mix);
}

// Here xs is a single placement object, unlike the array of placements under the same key in a
// layer.
void decodeRecord(const JsonTree& v, Fill& r, const At* at) {
  Members m(v, at);
  m.required("xs", r.xs);
  m.defaulted("boxes", r.boxes);
}

// A bound left out stays 0, and soft must be given even when no bound is.
void decodeRecord(const JsonTree& v, Qualifier& r, const At* at) {
  Members m(v, at);
  m.defaulted("hue", r.hue);
  m.defaulted("hue_width", r.hue_width);
  m.defaulted("sat_lo", r.sat_lo);
  m.defaulted("sat_hi", r.sat_hi);
  m.defaulted("luma_lo", r.luma_lo);
  m.defaulted("luma_hi", r.luma_hi);
  m.required("soft", r.soft);
}

void decodeRecord(const JsonTree& v, wireNode& r, const At* at) {
  Members m(v, at);
  m.optional("grade", r.grade);
  m.optional("plane", r.plane);
  m.optional("key", r.key);
  m.defaulted("invert", r.invert);
  m.defaulted("mode", r.mode);
  m.required("mix", r.mix);
}

void decodeRecord(const JsonTree& v, State& r, const At* at) {
  Members m(v, at);
  m.required("key", r.key);
  m.defaulted("reset", r.reset);
  m.required("fade", r.fade);
  m.optional("tint", r.tint);
}

// A layer may hold a matte and a matte a layer, so one of the two has to be declared before both
// are defined.
void decodeRecord(const JsonTree& v, wireLayer& r, const At* at);

void decodeRecord(const JsonTree& v, wireMatte& r, const At* at) {
  Members m(v, at);
  // This can recurse through layer and matte again and again; the depth is bounded because
  // ParseTree refuses a line that opens more than kMaxNesting containers inside one another.
  m.optional("layer", r.layer);
  m.defaulted("luma", r.luma);
  m.defaulted("inv", r.inv);
  m.required("alpha", r.alpha);
}

void decodeRecord(const JsonTree& v, wireLayer& r, const At* at) {
  Members m(v, at);
  m.required("pic", r.pic);
  m.required("rect", r.rect);
  m.required("crop", r.crop);
  m.defaulted("round", r.round);
  m.defaulted("tile", r.tile);
  m.defaulted("xs", r.xs);
  m.optional("grade", r.grade);
  m.optional("mask", r.mask);
  m.defaulted("fx", r.fx);
  m.defaulted("mode", r.mode);
  m.required("af", r.af);
  m.optional("fill", r.fill);
  m.defaulted("nodes", r.nodes);
  m.optional("echo", r.echo);
  m.optional("trail", r.trail);
  m.optional("matte", r.matte);
  m.defaulted("under", r.under);
}

// The op is not read here, since decodeRequest has already checked it; r.op keeps its initial
// "frame".
void decodeRecord(const JsonTree& v, wire& r, const At* at) {
  Members m(v, at);
  m.required("shm", r.shm);
  m.required("w", r.w);
  m.required("h", r.h);
  m.defaulted("cover", r.cover);
  m.required("out", r.out);
  // Absent and null both leave the empty string, which stands for the float canvas.
  m.optional("pack", r.pack);
  m.defaulted("layers", r.layers);
  m.defaulted("warm", r.warm);
}

template <class T>
void decode(const JsonTree& v, T& out, const At* at) {
  // This test must come before the integral one, because bool counts as an integral type in C++.
  if constexpr (std::is_same_v<T, bool>) {
    if (v.kind != Kind::boolean) wrongType(v, "a boolean", at);
    out = v.flag;
  } else if constexpr (std::is_integral_v<T>) {
    constexpr const char* name = integerName<T>();
    // The tree keeps integers from 0 up as unsignedInteger and negative ones as integer, so one
    // bound is enough in each branch. For an i32, 2147483648 exceeds the maximum 2147483647 and is
    // refused; for a u64, -5 fails because the type has no sign.
    if (v.kind == Kind::unsignedInteger && v.unsignedInteger <= std::uint64_t(std::numeric_limits<T>::max()))
      out = static_cast<T>(v.unsignedInteger);
    else if (v.kind == Kind::integer && std::is_signed_v<T> &&
             v.integer >= std::int64_t(std::numeric_limits<T>::min()))
      out = static_cast<T>(v.integer);
    else
      wrongType(v, name, at);
  } else if constexpr (std::is_same_v<T, float>) {
    out = toFloat(v, at);
  } else if constexpr (std::is_same_v<T, double>) {
    // A double field therefore holds the nearest float widened: 0.1 is stored as about
    // 0.100000001490116, while 90 stays exact.
    out = toFloat(v, at);  // the helper reads these as 32-bit floats too
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (v.kind != Kind::string) wrongType(v, "a string", at);
    out = v.text;
  } else if constexpr (IsStdArray<T>::value) {
    if (v.kind != Kind::array) wrongType(v, "an array", at);
    // Checked before any element is read, so a list of the wrong length is neither padded nor cut,
    // and its length is reported ahead of a fault inside it.
    if (v.items.size() != out.size())
      refuse("invalid length " + std::to_string(v.items.size()) + ", expected an array of length " +
                 std::to_string(out.size()),
             at);
    for (std::size_t k = 0; k < out.size(); ++k) {
      At here{at, nullptr, k};
      decode(v.items[k], out[k], &here);
    }
  } else if constexpr (IsStdVector<T>::value) {
    if (v.kind != Kind::array) wrongType(v, "an array", at);
    // Makes default elements first, so members left out of a record in the list keep their initial
    // values.
    out.resize(v.items.size());
    for (std::size_t k = 0; k < out.size(); ++k) {
      At here{at, nullptr, k};
      decode(v.items[k], out[k], &here);
    }
  } else {
    // A type that reaches this branch needs its own decodeRecord overload, or the build fails.
    decodeRecord(v, out, at);
  }
}

Request decodeRequest(const JsonTree& v) {
  if (v.kind != Kind::object) wrongType(v, "an object", nullptr);
  std::string op;
  // The op is looked up by key, so it may stand anywhere in the object, and a missing or repeated
  // op is reported before faults in other members.
  Members(v, nullptr).required("op", op);
  // Other members of a hello are not looked at. The names are compared exactly, so "Hello" is an
  // unknown variant.
  if (op == "hello") return Hello{};
  if (op == "frame") {
    wire w;
    decodeRecord(v, w, nullptr);
    return w;
  }
  if (op == "forget") {
    Forget f;
    Members(v, nullptr).required("prefix", f.prefix);
    return f;
  }
  refuse("unknown variant `" + op + "`, expected one of `hello`, `frame`, `forget`", nullptr);
}

}  // namespace

errs::Result<Request> ReadRequest(std::string_view line) {
  // The whole line is parsed first, so a syntax error anywhere in it is
  // the reason given before any fault of its content.
  auto tree = ParseTree(line);
  if (!tree) return tree.error();
  try {
    return decodeRequest(*tree);
  } catch (const Refused& r) {
    return errs::Error(r.reason);
  }
}

}  // namespace tulvo::gpu
