// The XML DOM of the stand-in layer, over libxml2: a document loaded from
// a file or from text, read as a tree of elements. Loading never reaches
// the network and substitutes no external entity.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// An element of a loaded document; valid while the document lives. An
// empty node (false) stands for one that was not found.
class XmlDomNode {
 public:
  XmlDomNode() = default;
  explicit operator bool() const { return fNode != nullptr; }
  // The element's name (UTF-8).
  std::string Name() const;
  // The text of the element and everything below it, concatenated.
  std::string Text() const;
  // The child elements, in document order.
  std::vector<XmlDomNode> Children() const;
  // The parent element; empty at the document element.
  XmlDomNode Parent() const;
  bool operator==(const XmlDomNode& other) const { return fNode == other.fNode; }
  // The elements a query selects from this node, in document order. A
  // query is XPath 1.0 with one addition: `path $ieq$ "text"` compares the
  // path's text with the literal ignoring case. False, leaving the list
  // empty, when the query cannot be made (any other `$` operator, a syntax
  // fault).
  bool SelectNodes(std::string_view query, std::vector<XmlDomNode>* out) const;
  // The first element a query selects; an empty node when the query
  // selects none or cannot be made.
  XmlDomNode SelectSingleNode(std::string_view query) const;

 private:
  friend class XmlDomDocument;
  friend bool XmlDomSelect(void*, std::string_view, std::vector<XmlDomNode>*);
  explicit XmlDomNode(void* node) : fNode(node) {}
  void* fNode = nullptr;
};

class XmlDomDocument {
 public:
  XmlDomDocument();
  ~XmlDomDocument();
  XmlDomDocument(const XmlDomDocument&) = delete;
  XmlDomDocument& operator=(const XmlDomDocument&) = delete;
  // Replaces the document with the file's (a host path); false, leaving
  // no document, when it cannot be read or is not well formed.
  bool Load(const std::string& path);
  bool LoadXml(std::string_view text);
  XmlDomNode DocumentElement() const;
  // The queries of XmlDomNode run from the document itself.
  bool SelectNodes(std::string_view query, std::vector<XmlDomNode>* out) const;
  XmlDomNode SelectSingleNode(std::string_view query) const;

 private:
  struct Doc;
  std::unique_ptr<Doc> fDoc;
};
