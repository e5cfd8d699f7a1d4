/*
 * Gathers the engine's separate tables into one Catalogue of owned strings. Kinds with a doc pass
 * through named, plain word lists through words, and both keep the order of their table; looks and
 * fonts are copied from maps.
 */
#include "internal/render/catalog.h"

#include <span>

#include "internal/engine/model/vocab.h"

namespace tulvo::render {
namespace {

std::vector<Named> named(std::span<const engine::KindDoc> kinds) {
  std::vector<Named> out;
  out.reserve(kinds.size());
  for (const auto& k : kinds) out.push_back({std::string(k.Kind), std::string(k.Doc)});
  return out;
}

template <class List>
std::vector<std::string> words(const List& list) {
  return {list.begin(), list.end()};
}

}  // namespace

Catalogue Catalog() {
  Catalogue c;
  // Both tables are sorted maps, so the lists come out by id.
  const auto& docs = engine::LookDocs();
  for (const auto& [id, look] : engine::Looks()) {
    auto doc = docs.find(id);
    // A look without an entry in the docs is still listed, with an empty doc.
    c.looks.push_back({id, doc == docs.end() ? std::string() : doc->second});
  }
  for (const auto& [id, doc] : engine::Fonts()) c.fonts.push_back({id, doc});
  c.motions = named(engine::Motions);
  c.transitions = named(engine::Transitions);
  c.fx = named(engine::FXKinds);
  c.ins = words(engine::TitleIns);
  c.outs = words(engine::TitleOuts);
  c.emphases = words(engine::Emphases);
  return c;
}

}  // namespace tulvo::render
