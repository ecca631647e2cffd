// The XML DOM's queries: XPath from a node or the document, the caseless
// comparison, and the queries it refuses.
#include "platform/com/xmldom.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr char kDoc[] =
    "<device><software>"
    "<component><name>Other</name></component>"
    "<component><name>zePHRA</name><helper><macros>"
    "<macro><name>a</name></macro><macro><name>b</name></macro></macros></helper></component>"
    "</software></device>";

TEST(XmlDom, QueriesWithTheCaselessComparison) {
  XmlDomDocument doc;
  ASSERT_TRUE(doc.LoadXml(kDoc));
  const struct {
    const char* query;
    bool ok;
    size_t count;
  } cases[] = {
      {"device/software/component[name $ieq$ \"Zephra\"]", true, 1},
      {"device/software/component[name $ieq$ 'OTHER']", true, 1},
      {"device/software/component[name $ieq$ \"Missing\"]", true, 0},
      {"device/software/component[name = \"Zephra\"]", true, 0},
      {"//helper/macros/macro", true, 2},
      // Operators the translation does not know, and broken queries.
      {"device/software/component[name $ine$ \"Zephra\"]", false, 0},
      {"device/software/component[name $ieq$ Zephra]", false, 0},
      {"device/software/component[$ieq$ \"Zephra\"]", false, 0},
      {"device/software/component[", false, 0},
      {"count(//macro)", false, 0},
  };
  for (const auto& c : cases) {
    std::vector<XmlDomNode> nodes;
    EXPECT_EQ(doc.SelectNodes(c.query, &nodes), c.ok) << c.query;
    EXPECT_EQ(nodes.size(), c.count) << c.query;
  }
  const XmlDomNode component = doc.SelectSingleNode("device/software/component[2]");
  ASSERT_TRUE(component);
  // From a node, "//" still starts at the document; a relative path does not.
  std::vector<XmlDomNode> macros;
  ASSERT_TRUE(component.SelectNodes("helper/macros/macro", &macros));
  ASSERT_EQ(macros.size(), 2u);
  EXPECT_EQ(macros[1].Parent().Parent().Parent(), component);
  EXPECT_FALSE(doc.DocumentElement().Parent());
  EXPECT_FALSE(XmlDomDocument().SelectSingleNode("//macro"));
}

}  // namespace
