// The fonts a device has downloaded during the job: found again when a font
// is requested again, the least recently used one given up when printer
// memory runs short, and every one released at the end of the document.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/pipeline/text/fontimp.h"

class GDownloadedFont;
class GDownloadedFontRef;
class GFont;

class GDownloadedFontList {
 public:
  GDownloadedFontList();
  GDownloadedFontList(const GDownloadedFontList&) = delete;
  GDownloadedFontList& operator=(const GDownloadedFontList&) = delete;
  // Clears each record's fresh flag and drops the list's references.
  virtual ~GDownloadedFontList();

  // The bytes all records hold on the device.
  virtual uint32_t GetTotalBytes() const;
  // The record already downloaded for the font, attached to the font (which
  // owns the answered reference); null when none matches.
  virtual GDownloadedFontRef* Find(GFont& font) = 0;
  // Appends a node with copies of the font's description and request.
  virtual void Add(const GFontDescription& description, const GFontRequest& request,
                   std::unique_ptr<GDownloadedFontRef> record);
  // Releases the download of a kind that can be given up with the oldest
  // use stamp that still holds bytes; answers those bytes, 0 when there is
  // none. The record `kept` (the one a text being drawn needs) is never
  // chosen: releasing it would drop glyphs that the text has already been
  // given.
  virtual uint32_t EvictLeastRecentlyUsed(const GDownloadedFont* kept = nullptr);
  // Releases every record; the nodes stay.
  virtual void ReleaseAll();

  uint32_t GetCount() const { return static_cast<uint32_t>(fNodes.size()); }

 protected:
  struct Node {
    std::unique_ptr<GDownloadedFontRef> record;
    GFontDescription description;
    GFontRequest request;
  };
  // Gives the font a reference to the node's record; answers it.
  static GDownloadedFontRef* Attach(GFont& font, const Node& node);
  // Whether records of the kind can be given up: bitmaps and outlines.
  virtual bool IsEvictable(int32_t kind) const;
  // The kind of record the font asks for: resident, outline or bitmap.
  static int32_t WantedKind(const GFont& font);
  // The node's face, style, weight and encoding are the font's.
  static bool SameFace(const GFontDescription& d, const GFont& font);
  // The sizes and realisation values a non-scalable match needs.
  static bool SameRealisation(const GFontDescription& d, const GFontRequest& r, const GFont& font);
  const std::vector<std::unique_ptr<Node>>& Nodes() const { return fNodes; }

 private:
  std::vector<std::unique_ptr<Node>> fNodes;  // in the order of addition
};
