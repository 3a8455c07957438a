#pragma once

// XML document and nodes over pugixml. Parsing never expands a DOCTYPE's entities or fetches
// anything: only the five predefined entities and character references are decoded.
//
// XmlNode is a small handle that keeps its document alive; a default-made handle is nil.
// Node names: an element's tag name; "#text" for text, "#cdata-section" for CDATA,
// "#comment" for comments, "#pi" for processing instructions, "#document" for the document.
// No element can bear these names. Value: the text of a text, CDATA or comment node, a processing
// instruction's text after its target, and the empty text for an element or the document. The
// XML declaration is not a node.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class XmlNode {
 public:
  XmlNode() = default;

  bool IsNil() const { return node_ == nullptr; }
  explicit operator bool() const { return !IsNil(); }

  // Each of these raises NilObjectException on a nil handle.
  std::string Name() const;
  // The same name without a copy; valid while the document lives and is not reloaded.
  std::string_view NameView() const;
  std::string Value() const;
  int32_t ChildCount() const;
  // The child at a 0-based index; nil when there is none. Walking the children in increasing
  // order through one handle costs constant time per step.
  XmlNode Child(int32_t index) const;
  XmlNode FirstChild() const;
  XmlNode NextSibling() const;
  // Text of the whole subtree (an element's text content).
  std::string TextContent() const;

 protected:
  struct Doc;
  XmlNode(std::shared_ptr<Doc> doc, void* node) : doc_(std::move(doc)), node_(node) {}

  std::shared_ptr<Doc> doc_;
  void* node_ = nullptr;  // a pugi::xml_node_struct*

 private:
  mutable void* cursor_ = nullptr;  // last child reached through Child(), for ordered walks
  mutable int32_t cursor_index_ = -1;
};

class XmlDocument : public XmlNode {
 public:
  XmlDocument();
  // Replaces the document's content with the parsed text; raises XmlException, naming the
  // byte offset, when the text is not well-formed.
  void LoadXml(std::string_view text);
};

}  // namespace platform
