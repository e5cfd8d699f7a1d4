/*
 * Turns the text of a programs file into a Programs value and hands out transforms compiled from
 * it. The public lookups reduce a request to a cache key and a program name; get then finds or
 * compiles the program, and extra puts a decode from this file ahead of another input's steps.
 * Finished transforms are kept in built under their key, guarded by builtMu. Failures travel back
 * as error values.
 */
#include "internal/colour/library.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

namespace tulvo::colour {
namespace {

using json = nlohmann::json;

// A missing section gives an empty map, so a file may leave it out. The first program that fails
// rejects the whole file.
errs::Result<std::map<std::string, Program>> programMap(const json& j, const char* key) {
  std::map<std::string, Program> out;
  const auto it = j.find(key);
  if (it == j.end()) return out;
  if (!it->is_object()) return errs::Error(fmt::format("{} is not a map of programs", key));
  for (const auto& [name, program] : it->items()) {
    auto p = ProgramOf(program);
    if (!p) return errs::Error(fmt::format("{} {}: {}", key, name, p.error().message()));
    out.emplace(name, std::move(*p));
  }
  return out;
}

// ST 2084 to linear light with 1.0 = 100 cd/m².
void pqDecode(RGB64& c) {
  constexpr double invM2 = 0.012683313515655966, invM1 = 6.277394636015326, c1 = 0.8359375,
                   c2 = 18.8515625, c3 = 18.6875;
  // Negative signal counts as 0 and comes out as 0. A signal of 1 gives p = 1 and 0.1640625 /
  // 0.1640625 = 1, so 100, which is 10000 cd/m².
  for (auto& v : c) {
    const double p = std::pow(std::max(v, 0.0), invM2);
    v = 100 * std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), invM1);
  }
}

// BT.2100 HLG with the system gamma 1.2 of a 1000 cd/m² display, in units of
// 100 cd/m².
void hlgDecode(RGB64& c) {
  RGB64 E;
  for (int i = 0; i < 3; ++i) {
    const double v = std::max(c[i], 0.0);
    E[i] = v <= 0.5 ? v * v / 3 : (std::exp((v - 0.55991073) / 0.17883277) + 0.28466892) / 12;
  }
  const double Y = std::max(0.2627 * E[0] + 0.678 * E[1] + 0.0593 * E[2], 1e-6);
  // Scaling by Y^0.2 raises luminance to the power 1.2 and keeps the channel ratios. Signal 0.75
  // on all channels gives E = Y = 0.265, a gain of 7.67 and so 2.03.
  const double gain = 10 * std::pow(Y, 0.2);
  for (int i = 0; i < 3; ++i) c[i] = gain * E[i];
}

}  // namespace

errs::Result<Programs> ProgramsOf(std::string_view text) {
  // The false turns exceptions off, so malformed text arrives as a discarded value.
  const json j = json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return errs::Error("not a JSON object");
  Programs p;
  if (auto it = j.find("config"); it != j.end() && it->is_string()) p.config = *it;
  for (auto [key, into] :
       {std::pair{"inputs", &p.inputs}, std::pair{"views", &p.views},
        std::pair{"scenes", &p.scenes}, std::pair{"inverse_views", &p.inverse_views}}) {
    auto m = programMap(j, key);
    if (!m) return m.error();
    *into = std::move(*m);
  }
  if (auto it = j.find("tables"); it != j.end()) {
    if (!it->is_object()) return errs::Error("tables is not a map of tables");
    for (const auto& [name, table] : it->items()) {
      auto t = TableOf(table);
      if (!t) return errs::Error(fmt::format("tables {}: {}", name, t.error().message()));
      p.tables.emplace(name, std::move(*t));
    }
  }
  return p;
}

errs::Result<TransformPtr> Library::get(const std::string& key,
                                        const std::map<std::string, Program>& from,
                                        const std::string& name) {
  // Held across the compile, so callers racing for a new key wait and then find it in built. A
  // failure is not stored; the next request tries again.
  std::lock_guard lock(builtMu);
  if (auto it = built.find(key); it != built.end()) return it->second;
  const auto program = from.find(name);
  if (program == from.end()) return errs::Error(fmt::format("no colour transform {}", key));
  auto t = Compile(key, program->second, programs_.tables);
  if (!t) return t.error();
  built.emplace(key, *t);
  return *t;
}

errs::Result<TransformPtr> Library::extra(const std::string& key, StepFn decode,
                                          const std::string& base) {
  {
    // This lock must end before ToWorking is called: get takes the same non-recursive mutex.
    std::lock_guard lock(builtMu);
    if (auto it = built.find(key); it != built.end()) return it->second;
  }
  auto linear = ToWorking(base);
  if (!linear) return linear.error();
  std::vector<StepFn> steps{std::move(decode)};
  steps.insert(steps.end(), (*linear)->Steps().begin(), (*linear)->Steps().end());
  auto t = std::make_shared<const Transform>(key, std::move(steps));
  std::lock_guard lock(builtMu);
  built.insert_or_assign(key, t);
  return TransformPtr(t);
}

errs::Result<TransformPtr> Library::ToWorking(const std::string& id) {
  // Both decodes leave linear Rec.2020 light, so the steps of linear_rec2020 can follow them.
  if (id == "rec2100_pq") return extra("in:" + id, pqDecode, "linear_rec2020");
  if (id == "rec2100_hlg") return extra("in:" + id, hlgDecode, "linear_rec2020");
  if (id == "rec709_display") return FromView("rec709");
  return get("in:" + id, programs_.inputs, id);
}

errs::Result<TransformPtr> Library::ToView(const std::string& name) {
  return get("view:" + name, programs_.views, name);
}

errs::Result<TransformPtr> Library::FromView(const std::string& name) {
  return get("back:" + name, programs_.inverse_views, name);
}

errs::Result<TransformPtr> Library::ToScene(const std::string& name) {
  return get("scene:" + name, programs_.scenes, name);
}

}  // namespace tulvo::colour
