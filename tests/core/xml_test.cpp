/*
 * Checks the XML reader through its document and node handles. Each node has a name and a value,
 * and special nodes are named "#document", "#text", "#comment", "#cdata-section" and "#pi".
 * Whitespace between elements is dropped, and the XML declaration and DOCTYPE are not children. A
 * nil handle raises NilObjectException on every accessor, while an index or sibling that does not
 * exist gives a nil handle. Handles keep their document's content alive, and a failed LoadXml
 * raises XmlException and keeps the old content.
 */
#include "platform/core/xml.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/core/exceptions.h"

using namespace platform;

namespace {

// An XmlException from LoadXml escapes this helper, so malformed text fails the calling test.
XmlDocument Parse(const std::string& text) {
  XmlDocument doc;
  doc.LoadXml(text);
  return doc;
}

TEST(Xml, DeclarationIsNoChildAndTheRootComesFirst) {
  const auto doc = Parse("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<movies><movie/></movies>\n");
  EXPECT_EQ(doc.Name(), "#document");
  EXPECT_EQ(doc.Value(), "");
  ASSERT_EQ(doc.ChildCount(), 1);
  EXPECT_EQ(doc.Child(0).Name(), "movies");
  EXPECT_EQ(doc.Child(0).Child(0).Name(), "movie");
}

TEST(Xml, NodeNamesValuesAndWhitespace) {
  const auto doc = Parse(
      "<movie>\n  <title>A &amp; B &lt;1&gt; &#x41;&#66;</title>\n  <!-- note -->\n"
      "  <shorte><![CDATA[x < y]]></shorte>\n  <blank> </blank>\n  <empty></empty>\n"
      "  <mixed>one<b>two</b>three</mixed>\n</movie>");
  const XmlNode movie = doc.Child(0);
  // Whitespace between elements is dropped: six children, no blank text nodes.
  ASSERT_EQ(movie.ChildCount(), 6);
  struct Case {
    int index;
    const char* name;
    const char* first_child_name;
    const char* first_child_value;
  } cases[] = {
      {0, "title", "#text", "A & B <1> AB"},
      {2, "shorte", "#cdata-section", "x < y"},
      {3, "blank", "#text", " "},  // a lone whitespace text is the element's text
  };
  // Elements have an empty Value, and their text sits in the first child. References are decoded:
  // &#x41; gives 'A' and &#66; gives 'B'.
  for (const auto& c : cases) {
    const XmlNode e = movie.Child(c.index);
    EXPECT_EQ(e.Name(), c.name);
    EXPECT_EQ(e.Value(), "");
    EXPECT_EQ(e.FirstChild().Name(), c.first_child_name);
    EXPECT_EQ(e.FirstChild().Value(), c.first_child_value);
  }
  EXPECT_EQ(movie.Child(1).Name(), "#comment");
  EXPECT_EQ(movie.Child(1).Value(), " note ");
  // An element with no content has no children, and FirstChild gives a nil handle without raising.
  EXPECT_TRUE(movie.Child(4).FirstChild().IsNil());
  EXPECT_EQ(movie.Child(4).ChildCount(), 0);
  // TextContent joins the text of every descendant in document order.
  EXPECT_EQ(movie.Child(5).TextContent(), "onetwothree");
  EXPECT_EQ(movie.Child(5).ChildCount(), 3);
  EXPECT_EQ(movie.Child(5).FirstChild().NextSibling().Name(), "b");
}

// The entity declarations are read past, and the references stay in the text as literal
// characters.
TEST(Xml, DoctypeEntitiesAreNeverExpanded) {
  const auto doc = Parse(
      "<!DOCTYPE movie [<!ENTITY xxe SYSTEM \"file:///etc/passwd\"><!ENTITY big \"BIGBIG\">]>"
      "<movie><title>&xxe;&big;</title></movie>");
  ASSERT_EQ(doc.ChildCount(), 1);
  const std::string title = doc.Child(0).Child(0).TextContent();
  EXPECT_EQ(title.find("root:"), std::string::npos);
  EXPECT_EQ(title.find("BIGBIG"), std::string::npos);
  EXPECT_EQ(title, "&xxe;&big;");
}

TEST(Xml, MalformedTextRaisesWithOffsetAndKeepsTheDocument) {
  XmlDocument doc;
  doc.LoadXml("<movies><movie/></movies>");
  // Every input must raise an XmlException whose message names an offset. The check after each one
  // shows that the document still holds the first content.
  const char* bad[] = {"<movies><movie></movies>", "", "<a>", "<a></b>", "<a b=1/>", "<a><!-- x </a>"};
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    try {
      doc.LoadXml(text);
      ADD_FAILURE() << "no exception";
    } catch (const XmlException& e) {
      EXPECT_NE(std::string(e.what()).find("offset"), std::string::npos) << e.what();
    }
    EXPECT_EQ(doc.Child(0).Name(), "movies");
  }
}

TEST(Xml, NilHandlesRaise) {
  const XmlNode nil;
  EXPECT_TRUE(nil.IsNil());
  EXPECT_FALSE(nil);
  EXPECT_THROW(nil.Name(), NilObjectException);
  EXPECT_THROW(nil.Value(), NilObjectException);
  EXPECT_THROW(nil.ChildCount(), NilObjectException);
  EXPECT_THROW(nil.Child(0), NilObjectException);
  EXPECT_THROW(nil.FirstChild(), NilObjectException);
  EXPECT_THROW(nil.NextSibling(), NilObjectException);
  EXPECT_THROW(nil.TextContent(), NilObjectException);

  // An index past the end, a negative index, a leaf's child and the last sibling all give nil
  // handles rather than raising.
  const auto doc = Parse("<a><b/></a>");
  EXPECT_TRUE(doc.Child(1).IsNil());
  EXPECT_TRUE(doc.Child(-1).IsNil());
  EXPECT_TRUE(doc.Child(0).Child(0).Child(0).IsNil());
  EXPECT_TRUE(doc.Child(0).NextSibling().IsNil());
}

TEST(Xml, ChildByIndexInAnyOrder) {
  std::string text = "<list>";
  for (int i = 0; i < 50; ++i) text += "<i>" + std::to_string(i) + "</i>";
  text += "</list>";
  const auto doc = Parse(text);
  const XmlNode list = doc.Child(0);
  // The order repeats an index, steps back and jumps past the end and back, so each index must
  // give the same child whatever was asked for before.
  const int order[] = {0, 1, 2, 2, 3, 10, 9, 0, 49, 50, 48, 5, 6, 51, 7};
  for (int i : order) {
    const XmlNode c = list.Child(i);
    if (i >= 50) {
      EXPECT_TRUE(c.IsNil()) << i;
    } else {
      ASSERT_FALSE(c.IsNil()) << i;
      EXPECT_EQ(c.TextContent(), std::to_string(i));
    }
  }
  // A copied handle walks on its own.
  XmlNode copy = list;
  EXPECT_EQ(copy.Child(3).TextContent(), "3");
  EXPECT_EQ(list.Child(8).TextContent(), "8");
}

// The handle outlives both the reload and the document object, and still reads its old node.
TEST(Xml, HandlesKeepTheirDocumentAlive) {
  XmlNode title;
  {
    XmlDocument doc;
    doc.LoadXml("<movie><title>kept</title></movie>");
    title = doc.Child(0).Child(0);
    doc.LoadXml("<other/>");  // replacing the content must not free what a handle holds
    EXPECT_EQ(doc.Child(0).Name(), "other");
  }
  EXPECT_EQ(title.TextContent(), "kept");
  EXPECT_EQ(title.Name(), "title");
}

// A comment and a processing instruction are nodes alike, before the root as well as inside it.
TEST(Xml, CommentsAndProcessingInstructionsAreNodesAlike) {
  // A processing instruction's value leaves out its target: "<?php echo 1;?>" gives "echo 1;". The
  // declaration is still no child, which leaves three children.
  const auto doc = Parse("<?xml version=\"1.0\"?><!--c--><?php echo 1;?><a><?pi x?><!--d--><b/></a>");
  ASSERT_EQ(doc.ChildCount(), 3);
  struct Case {
    XmlNode node;
    const char* name;
    const char* value;
  } cases[] = {
      {doc.Child(0), "#comment", "c"},
      {doc.Child(1), "#pi", "echo 1;"},
      {doc.Child(2), "a", ""},
      {doc.Child(2).Child(0), "#pi", "x"},
      {doc.Child(2).Child(1), "#comment", "d"},
      {doc.Child(2).Child(2), "b", ""},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.node.IsNil()) << c.name;
    EXPECT_EQ(c.node.Name(), c.name);
    EXPECT_EQ(c.node.Value(), c.value);
  }
}

// After a reload, indices count over the new content from the start.
TEST(Xml, ReloadingRestartsTheChildWalk) {
  XmlDocument doc;
  doc.LoadXml("<a/>");
  EXPECT_EQ(doc.Child(0).Name(), "a");
  doc.LoadXml("<!--c--><b/>");
  EXPECT_EQ(doc.Child(0).Name(), "#comment");
  EXPECT_EQ(doc.Child(1).Name(), "b");
}

}  // namespace
