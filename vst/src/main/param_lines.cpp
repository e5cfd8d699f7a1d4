/*
 * Turns a JSON object of parameters into lines of text, sorted by key, with each value written out
 * by plain_decimal.
 */
#include "vst/src/main/param_lines.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace tulvo::vst {

using Kind = gpu::JsonTree::Kind;

std::string plain_decimal(double v) {
  char buf[400];  // the longest fixed form of a double is some 330 digits
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return ec == std::errc{} ? std::string(buf, end) : "0";
}

std::vector<std::string> param_lines(const gpu::JsonTree& params) {
  // Sorts positions rather than the keys themselves: keys and items are parallel arrays, and
  // moving only one would pair names with the wrong values.
  std::vector<std::size_t> order(params.keys.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return params.keys[a] < params.keys[b]; });
  std::vector<std::string> lines;
  for (std::size_t k : order) {
    const gpu::JsonTree& v = params.items[k];
    double value = 0;
    switch (v.kind) {
      case Kind::boolean:
        // A boolean travels as 1 or 0, on either side of the 0.5 threshold a bool parameter is
        // judged by.
        value = v.flag ? 1 : 0;
        break;
      case Kind::integer:
        value = static_cast<double>(v.integer);
        break;
      case Kind::unsignedInteger:
        value = static_cast<double>(v.unsignedInteger);
        break;
      case Kind::number: {
        auto [end, ec] = std::from_chars(v.text.data(), v.text.data() + v.text.size(), value);
        if (ec == std::errc::result_out_of_range) value = std::stod(v.text);
        break;
      }
      default:
        // Goes on with the next key of the loop, so a text, null, array or object adds no line.
        continue;
    }
    lines.push_back(params.keys[k] + "\t" + plain_decimal(value));
  }
  return lines;
}

}  // namespace tulvo::vst
