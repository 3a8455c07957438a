#include "platform/core/xml.h"

#include <pugixml.hpp>

#include "platform/core/exceptions.h"

namespace platform {

struct XmlNode::Doc {
  pugi::xml_document document;
};

namespace {

// Entities of a DOCTYPE are never expanded and nothing is fetched: pugixml has no such
// machinery, and without parse_doctype the DOCTYPE itself is skipped. Comments and processing
// instructions are nodes alike; the XML declaration is none (it needs parse_declaration). A lone
// whitespace text in an element is kept as its text; whitespace between elements is dropped.
constexpr unsigned kParseOptions =
    pugi::parse_default | pugi::parse_comments | pugi::parse_pi | pugi::parse_ws_pcdata_single;

pugi::xml_node Wrap(void* node) { return pugi::xml_node(static_cast<pugi::xml_node_struct*>(node)); }

void AppendText(const pugi::xml_node& node, std::string& out) {
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    switch (child.type()) {
      case pugi::node_pcdata:
      case pugi::node_cdata: out += child.value(); break;
      case pugi::node_element: AppendText(child, out); break;
      default: break;
    }
  }
}

}  // namespace

std::string XmlNode::Name() const { return std::string(NameView()); }

std::string_view XmlNode::NameView() const {
  if (IsNil()) throw NilObjectException();
  const pugi::xml_node node = Wrap(node_);
  switch (node.type()) {
    case pugi::node_element: return node.name();
    case pugi::node_pcdata: return "#text";
    case pugi::node_cdata: return "#cdata-section";
    case pugi::node_comment: return "#comment";
    case pugi::node_pi:
    case pugi::node_declaration: return "#pi";
    case pugi::node_doctype: return "#doctype";
    case pugi::node_document:
    default: return "#document";
  }
}

std::string XmlNode::Value() const {
  if (IsNil()) throw NilObjectException();
  const pugi::xml_node node = Wrap(node_);
  if (node.type() == pugi::node_element || node.type() == pugi::node_document) return {};
  return node.value();
}

int32_t XmlNode::ChildCount() const {
  if (IsNil()) throw NilObjectException();
  int32_t count = 0;
  for (pugi::xml_node child = Wrap(node_).first_child(); child; child = child.next_sibling()) {
    ++count;
  }
  return count;
}

XmlNode XmlNode::Child(int32_t index) const {
  if (IsNil()) throw NilObjectException();
  if (index < 0) return {};
  // Continue from the last child reached when the walk goes forward; start over otherwise.
  pugi::xml_node child;
  int32_t at;
  if (cursor_ != nullptr && cursor_index_ <= index) {
    child = Wrap(cursor_);
    at = cursor_index_;
  } else {
    child = Wrap(node_).first_child();
    at = 0;
  }
  while (child && at < index) {
    child = child.next_sibling();
    ++at;
  }
  if (!child) return {};
  cursor_ = child.internal_object();
  cursor_index_ = index;
  return XmlNode(doc_, child.internal_object());
}

XmlNode XmlNode::FirstChild() const {
  if (IsNil()) throw NilObjectException();
  const pugi::xml_node child = Wrap(node_).first_child();
  return child ? XmlNode(doc_, child.internal_object()) : XmlNode();
}

XmlNode XmlNode::NextSibling() const {
  if (IsNil()) throw NilObjectException();
  const pugi::xml_node next = Wrap(node_).next_sibling();
  return next ? XmlNode(doc_, next.internal_object()) : XmlNode();
}

std::string XmlNode::TextContent() const {
  if (IsNil()) throw NilObjectException();
  const pugi::xml_node node = Wrap(node_);
  if (node.type() != pugi::node_element && node.type() != pugi::node_document) return node.value();
  std::string out;
  AppendText(node, out);
  return out;
}

XmlDocument::XmlDocument() {
  doc_ = std::make_shared<Doc>();
  node_ = doc_->document.internal_object();
}

void XmlDocument::LoadXml(std::string_view text) {
  // Parse into a new document so that a failure leaves this one as it was, and handles taken
  // from the old content keep that content alive.
  auto fresh = std::make_shared<Doc>();
  const pugi::xml_parse_result result =
      fresh->document.load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8);
  if (!result) {
    throw XmlException(std::string(result.description()) + " at offset " + std::to_string(result.offset));
  }
  static_cast<XmlNode&>(*this) = XmlNode();  // forgets the walk cursor of the old content
  node_ = fresh->document.internal_object();
  doc_ = std::move(fresh);
}

}  // namespace platform
