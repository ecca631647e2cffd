// Help maps, the option table and context help.
#include "toolbox/app/helpmap.h"

#include "platform/win32/resource/findresource.h"
#include "platform/win32/window/commctrl.h"
#include "support/lebytes.h"
#include "toolbox/app/toolboxapp.h"

namespace {

struct Block {
  const uint8_t* fData = nullptr;
  DWORD fSize = 0;
};

// A null module, a missing resource or a failed load all give an empty block, so callers need only
// look at the size. The data belongs to the module and is not freed here.
Block FindBlock(HINSTANCE module, uint16_t id) {
  Block b;
  HRSRC res =
      module ? FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(kRtRcData)) : nullptr;
  if (!res) return b;
  b.fData = static_cast<const uint8_t*>(LockResource(LoadResource(module, res)));
  b.fSize = b.fData ? SizeofResource(module, res) : 0;
  return b;
}

const char* HelpFile() {
  CToolboxApp* app = CToolboxApp::Instance();
  return app ? app->GetHelpFilePath() : "";
}

// WinHelp keeps the list's address while its pop-up is up: one list for
// each kind of call, as the system's help expects.
DWORD gHelpList[4];
DWORD gMenuList[4];

// The single pair is followed by a zero pair, which marks the end of the list for WinHelp.
void CallHelp(DWORD* list, HWND window, UINT command, uint32_t control, uint32_t help) {
  list[0] = control;
  list[1] = help;
  list[2] = 0;
  list[3] = 0;
  WinHelpA(window, HelpFile(), command, reinterpret_cast<ULONG_PTR>(list));
}

}  // namespace

void CHelpMap::Load(HINSTANCE module, uint16_t id) {
  // The old map goes first, so a failed load leaves an empty map and not the former dialog's
  // entries.
  fEntries.reset();
  fCount = 0;
  const Block b = FindBlock(module, id);
  // The whole division drops a trailing part: 10 bytes give 2 pairs.
  const uint32_t count = b.fSize / 4;
  if (count == 0) return;
  fEntries = std::make_unique<Entry[]>(count);
  for (uint32_t i = 0; i < count; ++i)
    fEntries[i] = {LoadU16(b.fData + 4 * i), LoadU16(b.fData + 4 * i + 2)};
  fCount = count;
}

uint32_t CHelpMap::Find(uint32_t control) const {
  // The first of several entries for one control wins. An entry whose help id is 0 looks the same
  // as a missing one.
  for (uint32_t i = 0; i < fCount; ++i)
    if (fEntries[i].fControl == control) return fEntries[i].fHelp;
  return 0;
}

uint32_t LookupOptionWord(HINSTANCE module, uint16_t table, uint32_t key) {
  const Block b = FindBlock(module, table);
  // Both words of a pair must lie inside the block: with 20 bytes the pairs at 0 and 8 are read
  // and the last 4 bytes are left.
  for (DWORD at = 0; at + 8 <= b.fSize; at += 8)
    if (LoadU32(b.fData + at) == key) return LoadU32(b.fData + at + 4);
  return 0;
}

void ShowContextHelp(const CHelpMap& map, const HELPINFO* info) {
  if (!info || info->iContextType != HELPINFO_WINDOW) return;
  HWND item = static_cast<HWND>(info->hItemHandle);
  if (!IsWindowVisible(item)) return;
  const auto control = static_cast<uint32_t>(info->iCtrlId);
  // Find's 0 means that there is no help, so WinHelp is not called for it.
  if (const uint32_t help = map.Find(control))
    CallHelp(gHelpList, item, HELP_WM_HELP, control, help);
}

void ShowContextMenuHelp(const CHelpMap& map, HWND window, int x, int y) {
  HWND target = window;
  int control = GetDlgCtrlID(window);
  // Id 0 stands for the dialog itself, so the control is looked up again from the mouse position,
  // which ChildWindowFromPoint wants in client coordinates.
  if (control == 0) {
    POINT p{x, y};
    ScreenToClient(window, &p);
    target = ChildWindowFromPoint(window, p);
    control = GetDlgCtrlID(target);
  }
  // A point outside the window has no child, which leaves the target null.
  if (!target || !IsWindowVisible(target)) return;
  if (const uint32_t help = map.Find(static_cast<uint32_t>(control)))
    CallHelp(gMenuList, target, HELP_CONTEXTMENU, static_cast<uint32_t>(control), help);
}
