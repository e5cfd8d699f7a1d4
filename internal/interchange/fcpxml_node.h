// FCPXML elements as the reader sees them: names compared by their local
// part, attributes and children looked up by it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace tulvo::interchange {

// One element of a decoded document: a light view, valid while the
// document lives.
// Lookups never recurse, so a deeply nested document costs no stack.
class FXNode {
 public:
  FXNode() = default;
  explicit FXNode(pugi::xml_node n) : n_(n) {}

  explicit operator bool() const { return static_cast<bool>(n_); }
  bool operator==(const FXNode&) const = default;
  // The name without its namespace prefix.
  std::string_view Name() const;
  // The first attribute of that local name; empty when there is none.
  std::string_view Attr(std::string_view local) const;
  // The first direct child element of that local name.
  FXNode Child(std::string_view local) const;
  // The first descendant of that local name, depth-first in document
  // order, the element itself left out.
  FXNode Find(std::string_view local) const;

  // Child elements in document order.
  FXNode First() const;
  FXNode Next() const;

 private:
  friend std::string TextOf(const FXNode& n);
  pugi::xml_node n_;
};

// All the character data inside the element in document order, so that
// text between styled runs stays where it stands; text-style-def elements
// and all inside them are left out.
std::string TextOf(const FXNode& n);

// A whole document, decoded without its DOCTYPE: no DTD is read and no
// entity it declares is expanded.
class FXDocument {
 public:
  // None when the bytes are not well-formed XML.
  static std::optional<FXDocument> Parse(std::string_view bytes);
  FXNode Root() const { return FXNode(doc_->document_element()); }

 private:
  std::shared_ptr<pugi::xml_document> doc_;
};

}  // namespace tulvo::interchange
