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

 private:
  friend class XmlDomDocument;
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

 private:
  struct Doc;
  std::unique_ptr<Doc> fDoc;
};
