// Utilities of the property pages: the resource module, strings, the
// message box, bitmaps, the fixed paper names, the paper set, the string-id
// maps and the character-coverage test of a cmap format 4 table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/gdi/gdi.h"
#include "platform/win32/window/controls.h"

struct HDC__;
class GUIContext;
class MPersistentObject;

// A node's children in its iteration order (none for no node).
std::vector<MPersistentObject*> ChildNodes(MPersistentObject* node);

// The UI library's own module (its folder holds the resource module); set
// the first time a sheet is built.
void SetUIOwnModule(HMODULE module);
HMODULE UIOwnModule();

// The first call of a pair loads the module, by a plain file name from the
// own module's folder and as data only (no entry point runs); later calls
// count. A name with a folder, a drive or a parent step names no module.
HMODULE LoadResourceModule(const std::u16string& name);
void FreeResourceModule();
HMODULE UIResourceModule();
int UIResourceModuleLoads();
// The full path LoadResourceModule loads for a name; empty when the name is
// not a plain file name.
std::u16string ResourceModulePath(const std::u16string& name);

// LoadStringW from the resource module into a 256-character buffer; the
// character count (0 and empty when the id is absent).
int LoadUIString(uint32_t id, std::u16string* out);
// MessageBoxW, right to left when the resource module's translation has
// code page 1255 or 1256.
int UIMessageBox(HWND owner, const std::u16string& text, const std::u16string& caption, UINT style);

// Bitmaps of the resource module. Placement: 0 centred, 1 centred
// vertically, 2 horizontally. Mode 1: the background flood-filled with the
// button face; 2: transparent (the mask, or the top-left colour keyed out);
// other modes: a plain copy.
void DrawBitmap(HWND window, uint16_t bitmapId, uint16_t maskId, int placement, int mode);
// The bitmap drawn transparently (mode 2's rules) with its top-left at a
// device point of the context; nothing when it is missing.
void DrawBitmapAt(HDC__* dc, int x, int y, uint16_t bitmapId, uint16_t maskId);
SIZE GetBitmapSize(uint16_t bitmapId);
void FillButtonFace(HDC__* dc, const RECT& rect);
void SetItemTextIfChanged(HWND dialog, int id, const std::u16string& text);

// The fixed paper names: custom forms under these names stand for the ids.
// The name of a fixed id (for FromFixedPaperId), or none.
std::optional<std::u16string> FixedPaperName(int16_t id);
// The fixed id of a form name (exact comparison, first match), or none.
std::optional<int16_t> FixedPaperIdOfName(const std::u16string& name);
// With the custom sizes of list 276 (id and name) of the context's settings.
void ToFixedPaperId(GUIContext* context, int16_t* id);
void FromFixedPaperId(GUIContext* context, int16_t* id);
// The stored custom size (list 276) by id or name: its id and name.
bool FindStoredCustomSize(GUIContext* context, int16_t id, std::u16string* name);
bool FindStoredCustomSizeByName(GUIContext* context, const std::u16string& name, int16_t* id);

// Paper ids 8 to 16, 50, 52, 59, 60 and 73.
bool IsInPaperSet(int16_t id);

inline constexpr uint16_t kNoStringId = 0xFFFF;
uint16_t BookletItemStringId(int16_t value);
uint16_t PageOrderStringId(int16_t value);
// The display-name string id of a driver paper id in the context's second
// mapping list.
uint16_t MappedPaperNameStringId(GUIContext* context, int16_t paperId);

// Whether the character lies in a segment of the cmap format 4 subtable
// given from its segment-count field on, `size` bytes long; a table cut
// short or missing gives false.
bool IsCharCovered(uint16_t character, const uint8_t* table, size_t size);
