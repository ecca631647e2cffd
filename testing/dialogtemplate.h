// Dialog templates for tests, in the system's binary layout: a caption and
// a font, then the items (at a small frame unless given another), in a
// dialog of 200 by 100 units at (1, 2).
#pragma once

#include <string>
#include <vector>

#include "platform/win32/window/winuser.h"
#include "support/lebytes.h"

struct KvDialogItem {
  uint16_t classOrdinal;  // 0 for a named class
  std::u16string className;
  int id;
  std::u16string text;
  DWORD style;
  int16_t x = 5, y = 6, cx = 50, cy = 12;  // in dialog units
};

inline std::vector<uint8_t> KvDialogTemplate(const std::u16string& caption,
                                             const std::vector<KvDialogItem>& items) {
  auto text = [](std::vector<uint8_t>& b, const std::u16string& s) {
    AppendUtf16(b, s);
    AppendU16(b, 0);
  };
  std::vector<uint8_t> b;
  AppendU32(b, WS_POPUP | WS_CAPTION | DS_SETFONT);
  AppendU32(b, 0);
  AppendU16(b, static_cast<uint16_t>(items.size()));
  for (int v : {1, 2, 200, 100}) AppendU16(b, static_cast<uint16_t>(v));
  AppendU16(b, 0);
  AppendU16(b, 0);
  text(b, caption);
  AppendU16(b, 8);
  text(b, u"Sans");
  for (const KvDialogItem& item : items) {
    while (b.size() % 4) b.push_back(0);
    AppendU32(b, item.style | WS_CHILD | WS_VISIBLE);
    AppendU32(b, 0);
    for (int v : {item.x, item.y, item.cx, item.cy}) AppendU16(b, static_cast<uint16_t>(v));
    AppendU16(b, static_cast<uint16_t>(item.id));
    if (item.classOrdinal) {
      AppendU16(b, 0xFFFF);
      AppendU16(b, item.classOrdinal);
    } else {
      text(b, item.className);
    }
    text(b, item.text);
    AppendU16(b, 0);
  }
  return b;
}
