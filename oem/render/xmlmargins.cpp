/*
 * Turns a device mode and a resolution into margin offsets in device pixels. XmlMarginOffsets
 * formats the paper size as text, and FindMarginData uses that text as the key to a case inside
 * the feature's switch and parses the case's data. The pair for the orientation is then scaled to
 * pixels. A step that finds nothing yields an empty node or nullopt and ends the lookup, so the
 * caller gets both offsets or none.
 */
#include "oem/render/xmlmargins.h"

#include <strings.h>

#include <cstdio>
#include <vector>

#include "platform/com/xmldom.h"
#include "platform/win32/base/wingdi.h"

namespace {

constexpr short kPortrait = 1;

// The first "name" child decides; an element without one matches no name.
bool NameIs(const XmlDomNode& element, const char* name) {
  for (const XmlDomNode& child : element.Children())
    if (strcasecmp(child.Name().c_str(), "name") == 0)
      return strcasecmp(child.Text().c_str(), name) == 0;
  return false;
}

XmlDomNode Child(const XmlDomNode& element, const char* tag, const char* name = nullptr) {
  for (const XmlDomNode& child : element.Children())
    if (strcasecmp(child.Name().c_str(), tag) == 0 && (!name || NameIs(child, name))) return child;
  return {};
}

// The first element of the tag and name at or below the element.
XmlDomNode Find(const XmlDomNode& element, const char* tag, const char* name, int depth = 0) {
  if (strcasecmp(element.Name().c_str(), tag) == 0 && NameIs(element, name)) return element;
  // Bounds the recursion: an element 64 levels below the start is still tested, its children are
  // not.
  if (depth >= 64) return {};
  for (const XmlDomNode& child : element.Children())
    if (XmlDomNode found = Find(child, tag, name, depth + 1)) return found;
  return {};
}

std::optional<std::array<uint32_t, 4>> FourNumbers(const std::string& text) {
  std::array<uint32_t, 4> numbers{};
  size_t count = 0, at = 0;
  while (at < text.size()) {
    if (text[at] == '_' || text[at] == ' ') {
      ++at;
      continue;
    }
    // A fifth number is refused at its first digit, before it could be stored past the array. Tabs
    // and line breaks are refused too.
    if (text[at] < '0' || text[at] > '9' || count == numbers.size()) return std::nullopt;
    uint64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
      value = value * 10 + uint64_t(text[at] - '0');
      // Tested after each digit, so a long run of digits cannot wrap the 64-bit value.
      if (value > UINT32_MAX) return std::nullopt;
    }
    numbers[count++] = uint32_t(value);
  }
  if (count != numbers.size()) return std::nullopt;
  return numbers;
}

}  // namespace

std::string PaperSizeText(const DEVMODEW& dm) {
  char text[64];
  std::snprintf(text, sizeof text, "%1.2fx%1.2f", dm.dmPaperWidth / 254.0,
                dm.dmPaperLength / 254.0);
  return text;
}

std::optional<std::array<uint32_t, 4>> FindMarginData(const XmlDomDocument& doc,
                                                      const std::string& paperSize) {
  const XmlDomNode root = doc.DocumentElement();
  if (!root) return std::nullopt;
  const XmlDomNode feature = Find(root, "feature", "KV_Emulate_Margins");
  const XmlDomNode sw = feature ? Child(feature, "switch", "Paper_Dimensions") : XmlDomNode();
  if (!sw) return std::nullopt;
  XmlDomNode chosen = Child(sw, "case", paperSize.c_str());
  // Only a size without a case of its own gets the default; a matching case with absent or
  // malformed data gives none.
  if (!chosen) chosen = Child(sw, "case_default");
  const XmlDomNode data = chosen ? Child(chosen, "data") : XmlDomNode();
  if (!data) return std::nullopt;
  return FourNumbers(data.Text());
}

std::optional<POINTL> XmlMarginOffsets(const XmlDomDocument& doc, const DEVMODEW& dm,
                                       ULONG logPixelsX, ULONG logPixelsY) {
  const auto data = FindMarginData(doc, PaperSizeText(dm));
  if (!data) return std::nullopt;
  const auto& d = *data;
  const bool portrait = dm.dmOrientation == kPortrait;
  // Landscape swaps the resolutions: at 600 by 300 dpi, 360 and 480 become 300 * 360 / 1200 = 90
  // and 480 * 600 / 1200 = 240. The 64-bit products hold any two 32-bit factors, and the division
  // drops the fraction.
  const uint64_t x =
      portrait ? uint64_t(logPixelsX) * d[0] / 1200 : uint64_t(logPixelsY) * d[2] / 1200;
  const uint64_t y =
      portrait ? uint64_t(d[1]) * logPixelsY / 1200 : uint64_t(d[3]) * logPixelsX / 1200;
  if (x > INT32_MAX || y > INT32_MAX) return std::nullopt;
  return POINTL{LONG(x), LONG(y)};
}
