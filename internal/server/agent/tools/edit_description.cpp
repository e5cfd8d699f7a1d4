/*
 * Builds the text that teaches an agent to call the edit tool: a fixed opening, one line for each
 * listed op under its domain, then text.add's fields, an example and the look names. Op lines,
 * fields and looks are read anew at each call, so they follow the registry and the vocabulary. The
 * opening and the example are constants and have to be kept in step by hand.
 */
#include "internal/server/agent/tools/edit_description.h"

#include <fmt/format.h>

#include "internal/engine/model/vocab.h"
#include "internal/engine/registry/registry.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::tools {

namespace {

constexpr std::string_view kOpening =
    "Edits the video editor's timeline (not a file: Claude Code's own Edit tool is for files). "
    "Sends a batch of ops from the registry, in order, each {op, reason, ...its fields}; the "
    "batch lands all or nothing in your open proposal, which goes on the timeline when your turn "
    "ends. Each op is checked against its fields first: a wrong name or field fails the batch "
    "and the answer names the fields there are. The answer says what changed (names first), the "
    "checks it broke or fixed, the length and the revision. dry_run only says what it would do. "
    "name names the proposal (a name with no ops renames the open one); variant works in a named "
    "one beside it. Frames are record frames from 0; a clip's in counts its source in this "
    "timeline's frames; ids come from inspect (read again after a batch that cuts: new pieces get "
    "new ids). For a handful of direct changes use edit; for loops, measuring or deciding from "
    "numbers use run. inspect what=ops q=<name> gives an op's fields with units, ranges and "
    "examples.";

// Nothing here checks this against the registry, so a renamed text.add field has to be changed
// here too.
constexpr std::string_view kExample =
    R"({"op": "text.add", "at": 24, "len": 48, "text": "NEXT LEVEL", "look": "impact", "y": 0.2, "in": "slam", "in_len": 6, "reason": "The hook"})";

// Counts characters rather than bytes, so a summary with dashes or accents isn't taken for longer
// than it reads. The loop moves on by the length decode reports.
size_t codePoints(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); i += textfmt::decode(s, i).len) ++n;
  return n;
}

// The separator is added only once there is text, so empty parts at the front leave none behind:
// "", "a" gives "a".
std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty()) out += sep;
    out += p;
  }
  return out;
}

// A default as the description shows it: numbers, texts and truth values
// unquoted.
std::string plain(const registry::Value& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  if (v.is_number_integer() || v.is_number_unsigned()) return v.dump();
  if (v.is_number_float()) return textfmt::ShortNumber(v.get<double>());
  return v.dump();
}

// A field x with the values a and b and the default a reads "x [a|b] =a". Without text.add in the
// registry the list is empty and the description still gets built.
std::string textAddFields() {
  auto op = registry::ByName("text.add");
  if (!op) return "";
  std::vector<std::string> parts;
  for (const registry::Param& p : op->params()) {
    std::string part = p.Name;
    if (p.Required) part += " (required)";
    // An enum of more than 14 values shows only its field's name, to keep the list short.
    if (p.Type == "enum" && !p.Enum.empty() && p.Enum.size() <= 14)
      part += " [" + join(p.Enum, "|") + "]";
    if (!p.Default.is_null()) part += " =" + plain(p.Default);
    parts.push_back(std::move(part));
  }
  return join(parts, "; ");
}

}  // namespace

std::string opLine(const registry::OpDef& op) {
  if (codePoints(op.Summary) <= 250) return op.Summary;
  std::string line = op.Summary;
  // A long summary without either mark, or with one as its first character, stays whole.
  if (size_t stop = line.find_first_of(":;"); stop != line.npos && stop > 0) line.resize(stop);
  if (const registry::Param* kind = op.param("kind"); kind && !kind->Enum.empty())
    line += ". Kinds: " + join(kind->Enum, ", ");
  return line + " (inspect what=ops q=" + op.Name + " says what each does)";
}

std::string EditDescription() {
  std::string out(kOpening);
  out += "\n\nOps (required fields first, ? optional):";
  std::string domain;
  for (const registry::OpRef& op : registry::All()) {
    if (op->Call) continue;
    // A heading is written whenever the domain differs from the op before, so each domain gets a
    // single heading only if the registry lists its ops together.
    if (op->Domain != domain) {
      domain = op->Domain;
      out += "\n" + domain + ":";
    }
    // These two share the field list further down instead of repeating it in their own lines.
    const bool text = op->Name == "text.add" || op->Name == "text.set";
    out +=
        fmt::format("\n- {}({}): {}", op->Name, text ? "see below" : op->FieldNames(), opLine(*op));
  }
  out +=
      "\n\ntext.add takes exactly these fields (text.set the same, with clip instead of at, "
      "len, track): ";
  out += textAddFields();
  out += ". Worked example: ";
  out += kExample;
  std::vector<std::string> looks;
  for (const auto& [name, look] : engine::Looks()) looks.push_back(name);
  out += ". Looks (" + join(looks, ", ") + ") set a whole style; ";
  out += "the fields given change only themselves. inspect what=fonts lists faces.";
  return out;
}

}  // namespace tulvo::tools
