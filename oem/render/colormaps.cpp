/*
 * Turns the colour map section of the custom data into a list of nodes in the device state, and
 * later writes the matching commands to the spool. LoadColorMaps hands ParseColorMaps the text and
 * an option lookup, and ParseBlock fills one node per [SF] block, resolving the current option at
 * that moment. SendColorMap reads those nodes, so loading has to come first; with an empty list a
 * send succeeds and writes nothing. lastColorMapObject in the device state keeps a run of one
 * object type from sending its maps again.
 */
#include "oem/render/colormaps.h"

#include <algorithm>
#include <functional>

#include "oem/render/gpdoptions.h"
#include "oem/render/halftone.h"
#include "oem/render/jobenvironment.h"
#include "oem/render/pclwriters.h"

namespace {

constexpr std::u16string_view kStart = u"[F][KVTintwise]", kTintwise = u"[KVTintwise]",
                              kEnd = u"[/F]", kBlockStart = u"[SF]", kBlockEnd = u"[/SF]";

// Clears the whole field, then copies at most N - 1 characters, so longer text is cut and the
// terminator TextOf depends on stays.
template <size_t N>
void SetText(WCHAR (&field)[N], std::u16string_view text) {
  std::fill(field, field + N, u'\0');
  std::copy_n(text.begin(), std::min(text.size(), N - 1), field);
}

template <size_t N>
std::u16string_view TextOf(const WCHAR (&field)[N]) {
  return std::u16string_view(field, std::char_traits<char16_t>::length(field));
}

// The part of a feature keyword between its n-th and the next "_".
std::u16string_view Part(std::u16string_view keyword, int n) {
  // For "KVCM_Text_ColorMap", n = 1 drops "KVCM_" and leaves "Text" as the result; too few
  // underscores give an empty part.
  for (int i = 0; i < n; ++i) {
    const size_t cut = keyword.find(u'_');
    if (cut == std::u16string_view::npos) return {};
    keyword.remove_prefix(cut + 1);
  }
  return keyword.substr(0, keyword.find(u'_'));
}

void ParseBlock(ColorMapNode& node, std::u16string_view block,
                const std::function<std::u16string(std::u16string_view)>& option) {
  std::u16string_view keyword = block.substr(0, block.find(u']'));
  if (!keyword.empty() && keyword.front() == u'[') keyword.remove_prefix(1);
  SetText(node.objectType, Part(keyword, 1));
  SetText(node.mapKind, Part(keyword, 2));
  const std::u16string chosen = option(keyword);
  SetText(node.optionKeyword, chosen);
  if (chosen.empty()) return;
  size_t at = block.find(chosen);
  if (at == std::u16string_view::npos) return;
  // With "Plain" chosen, the text after it is "]]=>[*v6W000111]": the closing brackets are
  // skipped, then the three characters "=>[", and the command runs to the next bracket.
  at += chosen.size();
  while (at < block.size() && block[at] == u']') ++at;
  at += 3;
  if (at >= block.size()) return;
  const size_t end = block.find(u']', at);
  SetText(node.command, block.substr(at, end == std::u16string_view::npos ? end : end - at));
}

}  // namespace

void ParseColorMaps(OemPdev& pdev, std::u16string_view text,
                    const std::function<std::u16string(std::u16string_view)>& option) {
  const size_t start = text.find(kStart);
  if (start == std::u16string_view::npos) return;
  const size_t end = text.find(kEnd, start + kStart.size());
  if (end == std::u16string_view::npos) return;
  pdev.hasColorMaps = 1;
  const size_t from = start + kStart.size() - kTintwise.size();
  std::u16string_view body = text.substr(from, end - from);
  pdev.colorMaps.assign(1, ColorMapNode());
  bool first = true;
  for (size_t at = body.find(kBlockStart); at != std::u16string_view::npos;
       at = body.find(kBlockStart, at)) {
    at += kBlockStart.size();
    const size_t close = body.find(kBlockEnd, at);
    const std::u16string_view block =
        body.substr(at, close == std::u16string_view::npos ? close : close - at);
    // The first block fills the node made above and later ones add their own; without blocks that
    // one blank node remains.
    if (!first) pdev.colorMaps.emplace_back();
    first = false;
    ParseBlock(pdev.colorMaps.back(), block, option);
    // An unclosed block runs to the end of the body and is the last.
    if (close == std::u16string_view::npos) break;
    at = close + kBlockEnd.size();
  }
}

void LoadColorMaps(PDEVOBJ device) {
  OemPdev* pdev = DeviceState(device);
  if (!pdev) return;
  const auto text = CustomDataText(device);
  if (!text) return;
  // A missing option reads as empty, which leaves the node without a command.
  ParseColorMaps(*pdev, *text, [device](std::u16string_view feature) {
    return ReadGpdOption(device, feature).value_or(u"");
  });
}

bool SendColorMap(PDEVOBJ device, std::u16string_view objectType) {
  OemPdev* pdev = DeviceState(device);
  if (!pdev || pdev->hasColorMaps != 1 || pdev->colorMaps.empty()) return true;
  bool ok = true;
  if (objectType != TextOf(pdev->lastColorMapObject)) {
    for (const ColorMapNode& node : pdev->colorMaps) {
      if (TextOf(node.objectType) != objectType) continue;
      const std::u16string_view command = TextOf(node.command);
      // A map without a command sends nothing, not a bare escape.
      if (command.empty()) continue;
      const std::string ansi = pdev->environment ? pdev->environment->ToAnsi(command)
                                                 : std::string(command.begin(), command.end());
      std::string bytes = "\x1b";
      if (TextOf(node.mapKind) != u"ColorMap") {
        bytes += ansi;
      } else {
        bytes += ansi.substr(0, 4);
        for (size_t i = 4; i < ansi.size(); ++i) bytes += char(ansi[i] - '0');
      }
      // The write stands left of &&, so a failed map does not keep later ones from being sent.
      ok = WriteSpool(device, bytes.data(), DWORD(bytes.size())) == bytes.size() && ok;
    }
  }
  SetText(pdev->lastColorMapObject, objectType);
  return ok;
}

bool SelectTextColorMap(PDEVOBJ device) { return SendColorMap(device, u"Text"); }
bool SelectGraphicsColorMap(PDEVOBJ device) { return SendColorMap(device, u"Graphics"); }
bool SelectPhotoColorMap(PDEVOBJ device) { return SendColorMap(device, u"Photos"); }
