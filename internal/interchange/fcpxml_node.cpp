/*
 * Wraps pugixml nodes so that the reader sees only elements and local names. An empty FXNode is a
 * valid value: lookups on it give empty results, which lets callers chain Find, First and Attr
 * without checks in between.
 */
#include "internal/interchange/fcpxml_node.h"

#include <memory>

namespace tulvo::interchange {

namespace {

// "fx:asset" gives "asset". The view points into the name passed in, so it lives as long as that
// text.
std::string_view local(const char* name) {
  std::string_view s(name);
  const size_t colon = s.rfind(':');
  return colon == s.npos ? s : s.substr(colon + 1);
}

pugi::xml_node element(pugi::xml_node n) {
  while (n && n.type() != pugi::node_element) n = n.next_sibling();
  return n;
}

}  // namespace

std::string_view FXNode::Name() const { return local(n_.name()); }

std::string_view FXNode::Attr(std::string_view name) const {
  for (pugi::xml_attribute a = n_.first_attribute(); a; a = a.next_attribute())
    if (local(a.name()) == name) return a.value();
  return {};
}

FXNode FXNode::Child(std::string_view name) const {
  for (FXNode c = First(); c; c = c.Next())
    if (c.Name() == name) return c;
  return {};
}

FXNode FXNode::Find(std::string_view name) const {
  if (!n_) return {};
  return FXNode(n_.find_node(
      [&](pugi::xml_node c) { return c.type() == pugi::node_element && local(c.name()) == name; }));
}

FXNode FXNode::First() const { return FXNode(n_ ? element(n_.first_child()) : pugi::xml_node()); }

FXNode FXNode::Next() const { return FXNode(n_ ? element(n_.next_sibling()) : pugi::xml_node()); }

std::string TextOf(const FXNode& n) {
  std::string out;
  const pugi::xml_node top = n.n_;
  if (!top) return out;
  pugi::xml_node cur = top.first_child();
  while (cur) {
    const bool skip = cur.type() == pugi::node_element && local(cur.name()) == "text-style-def";
    if (cur.type() == pugi::node_pcdata || cur.type() == pugi::node_cdata) out += cur.value();
    pugi::xml_node next = skip ? pugi::xml_node() : cur.first_child();
    // Climbs until some ancestor has a next sibling. Stopping at top keeps the walk from running
    // on into the text that follows the element.
    while (!next && cur != top) {
      next = cur.next_sibling();
      if (!next) cur = cur.parent();
    }
    cur = next;
  }
  return out;
}

std::optional<FXDocument> FXDocument::Parse(std::string_view bytes) {
  // Held on the heap by a shared pointer, so moving or copying the FXDocument leaves the nodes,
  // and the views into them, where they are.
  auto doc = std::make_shared<pugi::xml_document>();
  // parse_default leaves out parse_doctype; whitespace-only text is kept
  // because the text of a title is all of its character data.
  const pugi::xml_parse_result r = doc->load_buffer(
      bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_ws_pcdata, pugi::encoding_auto);
  if (!r || !doc->document_element()) return std::nullopt;
  FXDocument d;
  d.doc_ = std::move(doc);
  return d;
}

}  // namespace tulvo::interchange
