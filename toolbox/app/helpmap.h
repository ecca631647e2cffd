// Context help of the toolbox's dialogs and pages: the map of control ids
// to help ids, the option table of the resource module, and the WinHelp
// calls of WM_HELP and WM_CONTEXTMENU.
//
// Both tables are RCDATA resources (type 10) of the resource module:
//   help map:     { control id u16 | help id u16 }*    (size / 4 pairs)
//   option table: { key u32 | value u32 }*             (size / 8 pairs)
// A trailing part of a pair is ignored.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/win32/base/windef.h"

struct HWND__;
using HWND = HWND__*;
struct HELPINFO;

inline constexpr uint16_t kRtRcData = 10;
inline constexpr uint16_t kResourceOptionTable = 1800;
// Keys of the option table.
inline constexpr uint32_t kOptionFeatureBits = 0xFFFFFFFFu;  // key -1
inline constexpr uint32_t kOptionAlertDefaults = 178;
inline constexpr uint32_t kFeatureAdvancedDialogs = 0x1000;

class CHelpMap {
 public:
  struct Entry {
    uint32_t fControl;
    uint32_t fHelp;
  };
  // Replaces the map by RCDATA resource `id` of the module; a missing
  // resource leaves it empty.
  void Load(HINSTANCE module, uint16_t id);
  // The help id of the control; 0 when it is not in the map.
  uint32_t Find(uint32_t control) const;
  uint32_t Count() const { return fCount; }
  const Entry* Entries() const { return fEntries.get(); }

 private:
  std::unique_ptr<Entry[]> fEntries;
  uint32_t fCount = 0;
};

// The value of the first pair of option table `table` whose key matches;
// 0 when the table or the key is missing.
uint32_t LookupOptionWord(HINSTANCE module, uint16_t table, uint32_t key);

// WM_HELP: for a visible window's control in the map, WinHelp with
// HELP_WM_HELP and the pair.
void ShowContextHelp(const CHelpMap& map, const HELPINFO* info);
// WM_CONTEXTMENU at screen point (x, y) over `window`: the dialog itself
// means the child under the point; WinHelp with HELP_CONTEXTMENU.
void ShowContextMenuHelp(const CHelpMap& map, HWND window, int x, int y);
