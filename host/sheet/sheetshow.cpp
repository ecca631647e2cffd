// The device mode as a transcript shows it.
#include "host/sheet/sheetshow.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "driverui/devmode/devmode.h"
#include "framework/object/persist/composite.h"
#include "framework/object/settings/attribute.h"
#include "host/kvprint/printjob.h"
#include "host/script/scriptwords.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/winuser.h"
#include "support/lebytes.h"

namespace kvsheet {

namespace {

// Pairs a field's script name with its byte offset in the raw device mode. DescribeDevMode reads
// 16 bits at that offset as a signed number, or text when the offset is kFormName, so a field of
// another width needs its own branch there.
struct PublicField {
  const char* name;
  size_t offset;
};
constexpr PublicField kFields[] = {{"dmPaperSize", devmode::kPaperSize},
                                   {"dmDefaultSource", devmode::kDefaultSource},
                                   {"dmPrintQuality", devmode::kPrintQuality},
                                   {"dmColor", devmode::kColor},
                                   {"dmDuplex", devmode::kDuplex},
                                   {"dmYResolution", devmode::kYResolution},
                                   {"dmCollate", devmode::kCollate},
                                   {"dmScale", devmode::kScale},
                                   {"dmFormName", devmode::kFormName}};

// The match is exact and case-sensitive. A null result tells callers to take the word as a path of
// keys instead.
const PublicField* FieldNamed(const std::string& word) {
  for (const PublicField& field : kFields)
    if (word == field.name) return &field;
  return nullptr;
}

// The keys of a path "a/b/c", or none when a part is not a number.
std::vector<uint32_t> PathKeys(const std::string& word) {
  std::vector<uint32_t> keys;
  size_t start = 0;
  // The <= gives an empty last part its own round: "379/" comes back with start 4, equal to the
  // size, and is refused below. "379/1112" yields 379, then 1112, and stops at start 9.
  while (start <= word.size()) {
    const size_t end = std::min(word.find('/', start), word.size());
    const std::string part = word.substr(start, end - start);
    char* rest = nullptr;
    const unsigned long key = std::strtoul(part.c_str(), &rest, 10);
    // One bad part voids the whole path, so callers can read an empty result as "not a path". The
    // range test keeps the cast from cutting off high bits.
    if (part.empty() || *rest != '\0' || key > 0xFFFFFFFFul) return {};
    keys.push_back(static_cast<uint32_t>(key));
    start = end + 1;
  }
  return keys;
}

// The length is passed explicitly, so a null character inside the text shows as \x00 instead of
// ending it.
std::string Quoted(const RWCString& text) {
  return "\"" + Show(std::string(text.data(), text.length())) + "\"";
}

// The first text below the node, depth first.
const GStringAttribute* FirstText(MPersistentObject* node) {
  std::unique_ptr<GIterator> it = node->CreateIterator();
  // A null iterator counts as a node without children.
  while (it && it->Next()) {
    MPersistentObject* child = it->Current();
    if (auto* text = dynamic_cast<GStringAttribute*>(child)) return text;
    if (child)
      if (const GStringAttribute* below = FirstText(child)) return below;
  }
  return nullptr;
}

// A value as its number, a text quoted, a list as its entries.
std::string Describe(MPersistentObject* node, bool entry) {
  if (auto* value = dynamic_cast<GValueAttribute*>(node)) return std::to_string(value->GetValue());
  if (auto* range = dynamic_cast<GRangeAttribute*>(node)) return std::to_string(range->GetValue());
  if (auto* text = dynamic_cast<GStringAttribute*>(node)) return Quoted(text->GetString());
  // Only the outermost list is spelled out; a list inside it shrinks to its first text. A list of
  // the value 3 and a sublist whose first text is Draft gives {3 "Draft"}.
  if (entry) {
    const GStringAttribute* text = FirstText(node);
    return text ? Quoted(text->GetString()) : "{}";
  }
  std::string out = "{";
  std::unique_ptr<GIterator> it = node->CreateIterator();
  while (it && it->Next()) {
    if (!it->Current()) continue;
    if (out.size() > 1) out += ' ';
    out += Describe(it->Current(), true);
  }
  return out + "}";
}

// "  name: value" of the first tree that has the path.
std::string DescribeSetting(const std::vector<MPersistentObject*>& trees, const std::string& name) {
  for (MPersistentObject* tree : trees) {
    MPersistentObject* node = tree;
    // A missing step leaves node null for the remaining keys, and the next tree is tried. An empty
    // path would describe the whole tree, so names must have passed IsShownName, as ReadScript
    // sees to.
    for (uint32_t key : PathKeys(name)) node = node ? node->FindByKey(&key) : nullptr;
    if (node) return "  " + name + ": " + Describe(node, false) + "\n";
  }
  return "  " + name + ": none\n";
}

constexpr uint32_t kDeviceSettings = 365, kSharedSettings = 366;

}  // namespace

std::string DescribeItems(HWND target, int id) {
  std::string out = "  items " + std::to_string(id) + ":";
  HWND control = target ? GetDlgItem(target, id) : nullptr;
  if (!control) return out + " none\n";
  // A combo box answers its own messages; a list box the list box's.
  LRESULT count = SendMessageW(control, CB_GETCOUNT, 0, 0);
  // A count of zero also moves on to the list box messages; if those give zero or LB_ERR, the line
  // ends after the colon.
  const bool combo = count != CB_ERR && count > 0;
  if (!combo) count = SendMessageW(control, LB_GETCOUNT, 0, 0);
  // Without a selection the answer is -1, which matches no index, so nothing is starred.
  const LRESULT selected = SendMessageW(control, combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0);
  for (LRESULT i = 0; i < count && count != LB_ERR; ++i) {
    const LRESULT length =
        SendMessageW(control, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
    if (length < 0) continue;
    // One unit more than the length, for the terminating null the control writes.
    std::u16string text(static_cast<size_t>(length) + 1, u'\0');
    SendMessageW(control, combo ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(i),
                 reinterpret_cast<LPARAM>(text.data()));
    // Cuts at the first null, since the reported length may exceed the text actually copied.
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    out += std::string(i == selected ? " *\"" : " \"") + Show(KvToUtf8(text)) + "\"";
  }
  return out + "\n";
}

bool IsShownName(const std::string& word) { return FieldNamed(word) || !PathKeys(word).empty(); }

std::string DescribeDevMode(const std::u16string& printer, const std::vector<uint8_t>& dm,
                            const std::vector<std::string>& names) {
  std::unique_ptr<MPersistentObject> tree;
  // Kept apart from the tree pointer so that a null tree is not asked for again at each name.
  bool read = false;
  std::string out;
  for (const std::string& name : names) {
    if (const PublicField* field = FieldNamed(name)) {
      out += "  " + name + ": ";
      if (dm.size() < devmode::kPublicSize) {
        out += "none\n";
      } else if (field->offset == devmode::kFormName) {
        std::u16string form;
        // A form name that fills all 32 units has no terminating null, so the count bounds the
        // loop too.
        for (size_t i = 0; i < 32 && LoadU16(dm.data() + field->offset + 2 * i) != 0; ++i)
          form.push_back(static_cast<char16_t>(LoadU16(dm.data() + field->offset + 2 * i)));
        out += "\"" + Show(KvToUtf8(form)) + "\"\n";
      } else {
        // The signed cast matters for the negative print qualities: 0xFFFC shows as -4, not 65532.
        out += std::to_string(static_cast<int16_t>(LoadU16(dm.data() + field->offset))) + "\n";
      }
      continue;
    }
    // The private settings are read at the first key path, so a list of public fields alone never
    // loads them.
    if (!read) {
      tree = kvprint::DevModeSettings(printer, dm);
      read = true;
    }
    out += DescribeSetting({tree.get()}, name);
  }
  return out;
}

std::string DescribeStored(const std::u16string& printer, const std::vector<std::string>& names) {
  std::vector<std::unique_ptr<MPersistentObject>> parts =
      kvprint::StoredSettings(printer, {kDeviceSettings, kSharedSettings});
  // Borrowed pointers: parts owns the trees and must outlive their use here. Their order decides
  // which tree answers when both hold a path.
  std::vector<MPersistentObject*> trees;
  for (const auto& part : parts) trees.push_back(part.get());
  std::string out;
  for (const std::string& name : names) out += DescribeSetting(trees, name);
  return out;
}

}  // namespace kvsheet
