#include "platform/com/xmldom.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <climits>
#include <mutex>

namespace {

// No network, no messages on the console; entities stay references.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

void InitParser() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

xmlNode* NodeOf(void* node) { return static_cast<xmlNode*>(node); }

}  // namespace

struct XmlDomDocument::Doc {
  explicit Doc(xmlDoc* d) : doc(d) {}
  ~Doc() { xmlFreeDoc(doc); }
  xmlDoc* doc;
};

std::string XmlDomNode::Name() const {
  xmlNode* node = NodeOf(fNode);
  return node && node->name ? reinterpret_cast<const char*>(node->name) : "";
}

std::string XmlDomNode::Text() const {
  // Text and character data of the element and the elements below it;
  // entity references are not expanded, so a document cannot make one
  // short text into a huge one.
  std::string text;
  auto gather = [&text](auto& self, const xmlNode* node, int depth) -> void {
    for (const xmlNode* child = node->children; child; child = child->next) {
      if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) && child->content)
        text += reinterpret_cast<const char*>(child->content);
      else if (child->type == XML_ELEMENT_NODE && depth < 256)
        self(self, child, depth + 1);
    }
  };
  if (fNode) gather(gather, NodeOf(fNode), 0);
  return text;
}

std::vector<XmlDomNode> XmlDomNode::Children() const {
  std::vector<XmlDomNode> children;
  if (!fNode) return children;
  for (xmlNode* child = NodeOf(fNode)->children; child; child = child->next)
    if (child->type == XML_ELEMENT_NODE) children.push_back(XmlDomNode(child));
  return children;
}

XmlDomDocument::XmlDomDocument() { InitParser(); }
XmlDomDocument::~XmlDomDocument() = default;

bool XmlDomDocument::Load(const std::string& path) {
  fDoc.reset();
  if (xmlDoc* doc = xmlReadFile(path.c_str(), nullptr, kParseOptions))
    fDoc = std::make_unique<Doc>(doc);
  return fDoc != nullptr;
}

bool XmlDomDocument::LoadXml(std::string_view text) {
  fDoc.reset();
  if (text.size() > size_t(INT_MAX)) return false;
  if (xmlDoc* doc = xmlReadMemory(text.data(), int(text.size()), nullptr, nullptr, kParseOptions))
    fDoc = std::make_unique<Doc>(doc);
  return fDoc != nullptr;
}

XmlDomNode XmlDomDocument::DocumentElement() const {
  return XmlDomNode(fDoc ? xmlDocGetRootElement(fDoc->doc) : nullptr);
}
