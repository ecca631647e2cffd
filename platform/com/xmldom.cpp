/*
 * Loads XML with libxml2 and answers queries over it through light node handles. A document owns
 * the parsed tree, while each node holds only a bare pointer into it, so nodes must not be used
 * after their document is destroyed or loaded again. Queries from a document or a node meet in
 * XmlDomSelect, which rewrites the `$ieq$` operator into plain XPath 1.0, evaluates it and keeps
 * only elements. Failures show as false, an empty string or an empty node, and methods called on
 * an empty node give empty results too.
 */
#include "platform/com/xmldom.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <climits>
#include <mutex>
#include <optional>

namespace {

// No network, no messages on the console; entities stay references.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// Runs libxml2's global setup once for the process, even when several threads build their first
// document together.
void InitParser() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

// Documents pass through here as well: libxml2 gives xmlDoc and xmlNode the same leading fields,
// including `type`, `children` and `doc`, so those can be read from either.
xmlNode* NodeOf(void* node) { return static_cast<xmlNode*>(node); }

// The characters that may form the left operand of `$ieq$`. Brackets, quotes and blanks are left
// out, which is what stops the backward scan at the start of a predicate.
bool IsPathChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.' || c == '/' || c == '@' || c == '*' || c == ':';
}

// The query in plain XPath 1.0: each `path $ieq$ "text"` becomes a
// comparison of the path's text and the literal, both with ASCII letters
// folded to lower case. Any other `$` is refused.
std::optional<std::string> TranslateQuery(std::string_view query) {
  // For example, //a[@n $ieq$ "Foo"] becomes //a[translate(@n,'A..Z','a..z')="foo"], with both
  // alphabets written out in full.
  static constexpr std::string_view kOperator = "$ieq$";
  std::string out;
  size_t at = 0;
  while (at < query.size()) {
    const size_t op = query.find('$', at);
    if (op == std::string_view::npos) {
      out.append(query.substr(at));
      break;
    }
    // The test applies to every `$` outside literals already consumed, so an XPath variable such
    // as $x makes the whole query fail.
    if (query.substr(op, kOperator.size()) != kOperator) return std::nullopt;
    // The left operand: the path just before the operator.
    size_t end = op;
    while (end > at && query[end - 1] == ' ') --end;
    // The scan stops at `at`, so it cannot run back into a comparison that has already been
    // translated.
    size_t begin = end;
    while (begin > at && IsPathChar(query[begin - 1])) --begin;
    if (begin == end) return std::nullopt;
    // The right operand: a quoted literal.
    size_t lit = op + kOperator.size();
    while (lit < query.size() && query[lit] == ' ') ++lit;
    if (lit >= query.size() || (query[lit] != '"' && query[lit] != '\'')) return std::nullopt;
    const char quote = query[lit];
    const size_t close = query.find(quote, lit + 1);
    if (close == std::string_view::npos) return std::nullopt;
    std::string literal(query.substr(lit + 1, close - lit - 1));
    for (char& c : literal)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    out.append(query.substr(at, begin - at));
    out += "translate(";
    out.append(query.substr(begin, end - begin));
    out += ",'ABCDEFGHIJKLMNOPQRSTUVWXYZ','abcdefghijklmnopqrstuvwxyz')=";
    // The literal ended at the first matching quote and so cannot contain it; reusing the same
    // quote character keeps the output well formed.
    out += quote;
    out += literal;
    out += quote;
    // Continues after the closing quote, so one query may hold several comparisons, joined by
    // `and` for instance.
    at = close + 1;
  }
  return out;
}

}  // namespace

// The elements the query selects from `context` (a document or a node).
bool XmlDomSelect(void* context, std::string_view query, std::vector<XmlDomNode>* out) {
  // Cleared before any check, so the caller never sees old nodes after a failure.
  out->clear();
  xmlNode* node = NodeOf(context);
  if (!node || !node->doc) return false;
  const auto xpath = TranslateQuery(query);
  if (!xpath) return false;
  xmlXPathContext* ctx = xmlXPathNewContext(node->doc);
  if (!ctx) return false;
  // Relative queries start at this node; one that begins with a slash still starts at the document
  // root.
  ctx->node = node;
  xmlXPathObject* result =
      xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(xpath->c_str()), ctx);
  // An expression that yields a number or text, such as count(//a), counts as a failure. A valid
  // path with no match returns true with an empty list.
  const bool ok = result && result->type == XPATH_NODESET;
  if (ok && result->nodesetval)
    for (int i = 0; i < result->nodesetval->nodeNr; ++i)
      if (xmlNode* found = result->nodesetval->nodeTab[i]; found && found->type == XML_ELEMENT_NODE)
        out->push_back(XmlDomNode(found));
  // Frees the result set but not the tree nodes it pointed to, so the handles in `out` stay valid.
  xmlXPathFreeObject(result);
  xmlXPathFreeContext(ctx);
  return ok;
}

bool XmlDomNode::SelectNodes(std::string_view query, std::vector<XmlDomNode>* out) const {
  return XmlDomSelect(fNode, query, out);
}

XmlDomNode XmlDomNode::SelectSingleNode(std::string_view query) const {
  std::vector<XmlDomNode> nodes;
  // No match and a failed query both give an empty node; use SelectNodes to tell them apart.
  return XmlDomSelect(fNode, query, &nodes) && !nodes.empty() ? nodes.front() : XmlDomNode();
}

// Ties the libxml2 tree to its C++ owner, so that resetting fDoc frees the whole tree.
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
  // The lambda receives itself as `self` in order to recurse. Text comes out in document order;
  // comments and entity references match neither branch and are skipped. Elements nested past the
  // depth limit of 256 are left out, which bounds the stack use.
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

XmlDomNode XmlDomNode::Parent() const {
  xmlNode* parent = fNode ? NodeOf(fNode)->parent : nullptr;
  // The root element's parent is the document node, which is not an element, so the root answers
  // with an empty node.
  return XmlDomNode(parent && parent->type == XML_ELEMENT_NODE ? parent : nullptr);
}

XmlDomDocument::XmlDomDocument() { InitParser(); }
// Defined here, where Doc is complete, because destroying fDoc needs its destructor.
XmlDomDocument::~XmlDomDocument() = default;

bool XmlDomDocument::Load(const std::string& path) {
  // The old tree goes before parsing starts, so a failed load leaves an empty document and not the
  // previous one.
  fDoc.reset();
  if (xmlDoc* doc = xmlReadFile(path.c_str(), nullptr, kParseOptions))
    fDoc = std::make_unique<Doc>(doc);
  return fDoc != nullptr;
}

bool XmlDomDocument::LoadXml(std::string_view text) {
  fDoc.reset();
  // xmlReadMemory takes the length as an int; a longer text would be cut or turned negative by the
  // cast.
  if (text.size() > size_t(INT_MAX)) return false;
  if (xmlDoc* doc = xmlReadMemory(text.data(), int(text.size()), nullptr, nullptr, kParseOptions))
    fDoc = std::make_unique<Doc>(doc);
  return fDoc != nullptr;
}

XmlDomNode XmlDomDocument::DocumentElement() const {
  return XmlDomNode(fDoc ? xmlDocGetRootElement(fDoc->doc) : nullptr);
}

bool XmlDomDocument::SelectNodes(std::string_view query, std::vector<XmlDomNode>* out) const {
  // Needed in addition to the clear in XmlDomSelect, which is not reached when no document is
  // loaded.
  out->clear();
  return fDoc && XmlDomSelect(fDoc->doc, query, out);
}

XmlDomNode XmlDomDocument::SelectSingleNode(std::string_view query) const {
  std::vector<XmlDomNode> nodes;
  return SelectNodes(query, &nodes) && !nodes.empty() ? nodes.front() : XmlDomNode();
}
