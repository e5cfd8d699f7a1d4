/*
 * Turns a plug-in record into one line of JSON text. describePlugin writes the identifying members
 * first and stops there when the record carries an error; otherwise it walks the descriptor's
 * parameters and hands each to describeParam. Text goes through jsonString and property values
 * through jsonNumbers, while member places the commas. Nothing is kept between calls and the
 * record is only read.
 */
#include "ofx/src/host/describe.h"

#include <cmath>
#include <cstdio>
#include <tuple>

namespace tulvo::ofx {

// Bytes from 0x20 up, UTF-8 sequences included, pass through unchanged. The loop variable is
// unsigned because a signed char would make bytes above 0x7f negative and send them into the
// control character branch.
std::string jsonString(std::string_view bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20) {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04x", c);
      out += code;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

// A null property gives an empty array. One that is neither int nor double gives a 0 for each
// entry, so two strings become [0,0] and the length is still right.
std::string jsonNumbers(const Property* p) {
  std::string out = "[";
  for (int i = 0; p && i < p->dimension(); ++i) {
    if (i) out += ',';
    double x = p->type == 'i' ? p->ints[size_t(i)] : p->type == 'd' ? p->doubles[size_t(i)] : 0.0;
    // JSON has no NaN and no infinity, so NaN becomes 0 and anything beyond 1e308 either way,
    // infinities included, is held at that bound.
    if (std::isnan(x)) {
      out += '0';
    } else if (x > 1e308) {
      out += "1e308";
    } else if (x < -1e308) {
      out += "-1e308";
    } else {
      char text[32];
      // Ten significant digits print 0.1 without a binary tail and keep every 32-bit integer
      // exact, while 2^40 is rounded to 1.099511628e+12.
      std::snprintf(text, sizeof text, "%.10g", x);
      out += text;
    }
  }
  return out + "]";
}

namespace {

// The object starts as "{", so a length over 1 means a member is already there and a comma is due.
// The key is not escaped and must be a plain literal.
void member(std::string& out, const char* key, const std::string& value) {
  if (out.size() > 1) out += ',';
  out += '"';
  out += key;
  out += "\":";
  out += value;
}

std::string describeParam(const Param& p) {
  std::string out = "{";
  int n = paramComponents(p.type);
  member(out, "name", jsonString(p.name));
  member(out, "type", jsonString(p.type));
  member(out, "label", jsonString(p.stringOr(kOfxPropLabel, p.name)));
  if (std::string hint = p.stringOr(kOfxParamPropHint, ""); !hint.empty())
    member(out, "hint", jsonString(hint));
  // A plug-in may have stored the flag as an int or as a double, so both are read; an empty
  // property counts as not secret.
  if (const Property* s = p.find(kOfxParamPropSecret)) {
    bool secret = (s->type == 'i' && !s->ints.empty() && s->ints[0] != 0) ||
                  (s->type == 'd' && !s->doubles.empty() && s->doubles[0] != 0.0);
    if (secret) member(out, "secret", "true");
  }
  if (std::string parent = p.stringOr(kOfxParamPropParent, ""); !parent.empty())
    member(out, "group", jsonString(parent));
  // Types without numeric components have a text default; the others list one number per
  // component.
  if (n == 0)
    member(out, "default", jsonString(p.stringOr(kOfxParamPropDefault, "")));
  else
    member(out, "default", jsonNumbers(p.find(kOfxParamPropDefault)));
  if (n > 0) {
    for (auto [key, display, plain] : {std::tuple{"min", kOfxParamPropDisplayMin, kOfxParamPropMin},
                                       std::tuple{"max", kOfxParamPropDisplayMax, kOfxParamPropMax}}) {
      // The shown range falls back to the hard one when the plug-in gave no display limit, and the
      // member is left out when neither exists.
      const Property* range = p.find(display);
      if (!range) range = p.find(plain);
      if (range) member(out, key, jsonNumbers(range));
    }
    // The range a value must keep to, beside the range a slider shows.
    for (auto [key, plain] : {std::pair{"hard_min", kOfxParamPropMin}, std::pair{"hard_max", kOfxParamPropMax}})
      if (const Property* range = p.find(plain)) member(out, key, jsonNumbers(range));
  }
  if (const Property* options = p.find(kOfxParamPropChoiceOption)) {
    std::string list = "[";
    // Options of another type than string still give the member, as an empty list.
    if (options->type == 's')
      for (size_t i = 0; i < options->strings.size(); ++i) {
        if (i) list += ',';
        list += jsonString(options->strings[i]);
      }
    member(out, "options", list + "]");
  }
  return out + "}";
}

}  // namespace

std::string describePlugin(const PluginRecord& r) {
  std::string out = "{";
  member(out, "id", jsonString(r.id));
  member(out, "file", jsonString(r.file));
  member(out, "version", jsonString(std::to_string(r.versionMajor) + "." +
                                    std::to_string(r.versionMinor)));
  // Returns before r.descriptor is touched, so a record with an error needs no descriptor.
  if (!r.error.empty()) {
    member(out, "error", jsonString(r.error));
    // A library that gave no plug-in is known by its bundle's name.
    if (r.id.empty() && !r.label.empty()) member(out, "label", jsonString(r.label));
    return out + "}";
  }
  member(out, "label", jsonString(r.label));
  member(out, "group", jsonString(r.group));
  member(out, "context", jsonString(r.context));
  std::string params = "[";
  for (const auto& p : r.descriptor->params.params) {
    // A negative component count marks a type that is not listed. As entries can be skipped, the
    // comma test looks at the text so far, not at a position.
    if (paramComponents(p->type) < 0) continue;
    if (params.size() > 1) params += ',';
    params += describeParam(*p);
  }
  member(out, "params", params + "]");
  // Only Source and Output are ever connected: a general plug-in's other
  // clips get no picture, which its listing says.
  if (r.context == kOfxImageEffectContextGeneral) {
    std::string unconnected = "[";
    for (const auto& [name, clip] : r.descriptor->clips) {
      if (name == kOfxImageEffectSimpleSourceClipName || name == kOfxImageEffectOutputClipName) continue;
      if (unconnected.size() > 1) unconnected += ',';
      unconnected += jsonString(name);
    }
    // The member is written only when some clip was listed, so its absence means that none is left
    // unconnected.
    if (unconnected.size() > 1) member(out, "unconnected", unconnected + "]");
  }
  return out + "}";
}

}  // namespace tulvo::ofx
