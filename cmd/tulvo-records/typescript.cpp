#include "cmd/tulvo-records/typescript.h"

#include <cctype>

namespace tulvo::wire {
namespace {

std::string typeOf(const nlohmann::json& t) {
  if (t.is_string()) {
    const std::string& s = t.get_ref<const std::string&>();
    if (s == "boolean" || s == "string" || s == "number") return s;
    if (s == "integer") return "number";
    return "unknown";  // any
  }
  if (t.contains("record")) return t["record"].get<std::string>();
  if (t.contains("nullable")) return typeOf(t["nullable"]) + " | null";
  if (t.contains("map")) return "Record<string, " + typeOf(t["map"]) + " | undefined>";
  std::string item = typeOf(t["list"]);
  if (t.contains("size")) {
    std::string tuple = "[";
    for (std::size_t i = 0, n = t["size"].get<std::size_t>(); i < n; ++i)
      tuple += (i ? ", " : "") + item;
    return tuple + "]";
  }
  return item.find(' ') == item.npos ? item + "[]" : "(" + item + ")[]";
}

// A key that is not a plain name is written quoted.
std::string property(const std::string& key) {
  bool plain = !key.empty() && !std::isdigit(static_cast<unsigned char>(key[0]));
  for (unsigned char c : key) plain = plain && (std::isalnum(c) || c == '_' || c == '$');
  return plain ? key : nlohmann::json(key).dump();
}

}  // namespace

std::string typescript(const jsonform::Schema& schema) {
  std::string out =
      "// The records as the backend writes them, generated from its field tables by\n"
      "// tulvo-records; `make records` writes this file again. Do not edit it.\n";
  for (const jsonform::RecordShape& r : schema.records) {
    out += "\nexport interface " + r.name + " {\n";
    for (const jsonform::FieldShape& f : r.fields_)
      out += "  " + property(f.key) + (f.omit_empty ? "?: " : ": ") + typeOf(f.type) + ";\n";
    out += "}\n";
  }
  return out;
}

}  // namespace tulvo::wire
