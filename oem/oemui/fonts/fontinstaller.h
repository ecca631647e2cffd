// The DIMM font installer's data: the fonts found in a folder of metric
// files and those installed in the printer's font file, kept in one list
// for the dialog and its commit.
#pragma once

#include "platform/unidrv/prcomoem.h"
#include "platform/win32/base/windef.h"
#include "platform/win32/window/winuser.h"

class CFeatureRules;

// Flags of a FontNode.
enum : DWORD {
  kFontFromPfm = 0x1,
  kFontFromPcm = 0x2,
  kFontToInstall = 0x10000,
  kFontToRemove = 0x20000,
  kFontInFolder = 0x40000,
  kFontInstalled = 0x80000,
  kFontInAddList = 0x1000000,
  kFontInInstalledList = 0x2000000
};

// One font; its texts are local-heap blocks owned by the node.
struct FontNode {
  LPWSTR folder;     // null for installed fonts
  LPWSTR file;       // null for installed fonts
  LPWSTR name;       // the display name
  LPWSTR cartridge;  // the PCM title, null otherwise
  DWORD flags;
  FontNode* next;
};

struct FontInstallerContext {
  OEMFONTINSTPARAM* param;
  CFeatureRules* installer;
  LPWSTR fontFile;  // the installed-font file, null until known
  LPWSTR folder;    // the current folder, null until chosen
  FontNode* head;
  LONG readOnly;  // 1 for a printer that is not local
  // The plug-in's help file.
  LPCWSTR helpFile;
};

// Control and string ids of the dialog.
enum : int {
  kIdFontDialog = 143,
  kIdFontDialogRtl = 155,
  kIdFontAdd = 319,
  kIdFontBrowse = 323,
  kIdFontFolder = 324,
  kIdFontRemove = 325,
  kIdFontFound = 328,
  kIdFontInstalled = 329,
  kIdFontFolderLabel = 339,
  kIdFontFoundLabel = 340,
  kIdFontInstalledLabel = 341
};
enum : UINT {
  kIdsFontInstaller = 1107,
  kIdsFontFolderNotFound = 1114,
  kIdsFontNoFonts = 1115,
  kIdsFontChooseFolder = 1116,
  kIdsFontFileFailed = 3149
};

// Frees the node and its texts (it must be unlinked already).
void FreeFontNode(FontNode* node);

INT_PTR DimmFontInstallerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
