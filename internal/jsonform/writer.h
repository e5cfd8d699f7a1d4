// The one writer of the stored and wire JSON form: compact, keys in the
// order given, HTML-safe escapes, shortest round-trip numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tulvo::jsonform {

// Appends a JSON number: integers as integers, other values in their
// shortest round-trip form, plain decimals from 1e-6 up to below 1e21 and
// exponent form (1e-7, 1e+21) outside that range. Non-finite values, which
// JSON cannot hold, are written as null.
void appendNumber(std::string& out, double v);

// Appends a 32-bit float as the shortest decimal that reads back as the
// same float (0.1f gives 0.1, not the double's 0.10000000149011612), laid
// out as appendNumber lays out a double.
void appendFloat32(std::string& out, float v);

// Appends a quoted JSON string. <, > and & become \u003c, \u003e, \u0026,
// U+2028 and U+2029 are escaped, and each byte that is not valid UTF-8
// becomes \ufffd.
void appendString(std::string& out, std::string_view s);

// Streams one JSON value into a string, putting commas and colons where
// they belong.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  void null();
  void boolean(bool b);
  void integer(int64_t i);
  void unsignedInteger(uint64_t i);
  void number(double d);
  void float32(float f);
  void string(std::string_view s);
  // Any JSON value; object keys come out in ascending byte order.
  void any(const nlohmann::json& j);
  // A value already in this wire form, written as it is (a record whose
  // keys keep their declared order).
  void raw(std::string_view json);

  void beginObject();
  void key(std::string_view k);
  void endObject();
  void beginArray();
  void endArray();

  std::string& out() { return out_; }

 private:
  void beforeValue();

  std::string& out_;
  std::vector<bool> first_;  // one entry per open container
  bool afterKey_ = false;
};

// Re-indents compact JSON into the saved file layout: one member per line,
// one space of indent per level, ": " after keys, empty {} and [] inline, no
// final newline. Appends to out.
void layOut(std::string_view compact, std::string& out);
std::string layOut(std::string_view compact);
// The same layout with indent spaces a level (interchange files take two).
std::string layOut(std::string_view compact, std::size_t indent);
// Lays out a piece of a compact document that starts at nesting depth and
// leaves depth where the piece ends. A document cut between its values into
// pieces laid out one after another is laid out as it is whole, provided
// no cut falls between an opening bracket and the bracket that closes it
// empty.
void layOut(std::string_view piece, std::string& out, std::size_t& depth, std::size_t indent = 1);

}  // namespace tulvo::jsonform
