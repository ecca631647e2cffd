// The watermark list of the Effects page and the printer's watermark pool:
// one 1,568-byte record per watermark, as printer data
// "KVPresetRoot\WatermarkPoolData" "WatermarkPool:<n>", or below the user's
// own key for a user who may not write the printer's data.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "oem/oemui/uihelper.h"

struct OemPrivateDevmode;

// Flags of a watermark entry.
inline constexpr DWORD kWatermarkEditable = 0x10000;
inline constexpr DWORD kWatermarkReadOnly = 0x20000;
inline constexpr DWORD kWatermarkHidden = 0x40000;
// In memory only: the entry was read from "WatermarkPool:0".
inline constexpr DWORD kWatermarkFromIndexZero = 0x80000000u;

inline constexpr DWORD kWatermarkRecordSize = 1568;
inline constexpr size_t kWatermarkMaxEntries = 31;  // the none entry included
inline constexpr int kWatermarkUserValues = 30;
inline constexpr int kUntitledRows = 30;

inline constexpr WCHAR kWatermarkPoolKey[] = u"KVPresetRoot\\WatermarkPoolData";
inline constexpr WCHAR kWatermarkPoolValue[] = u"WatermarkPool:";

struct WatermarkEntry {
  std::u16string name, text, font;  // at most 255 characters each
  DWORD angle = 0;
  DWORD size = 0;
  DWORD direction = 0;  // 0 diagonal, 1 horizontal, 2 custom
  DWORD shade = 0;
  DWORD style = 0;
  DWORD colour = 0;
  DWORD flags = 0;
};

// Reads a record of `size` bytes into `entry`; FALSE (the entry as it was)
// when a text has no terminator inside the value or the fields behind the
// texts do not fit in it. Texts longer than 255 characters are cut.
BOOL UnpackWatermarkEntry(const BYTE* data, DWORD size, WatermarkEntry* entry);
// Cuts the name before its last '#' (and the blank in front of it).
void StripNumberSuffix(std::u16string* name);

class CWatermarkEditor : public CUiHelper {
 public:
  CWatermarkEditor();
  CWatermarkEditor(const CWatermarkEditor&) = delete;
  CWatermarkEditor& operator=(const CWatermarkEditor&) = delete;

  // The pool.
  BOOL LoadPool(OEMCUIPPARAM* param, BOOL restricted);
  void LoadNoneEntry(HANDLE printer, LPCWSTR printerName, OemPrivateDevmode* devmode,
                     DEVMODEW* publicDevmode);
  BOOL ResetDefaultEntries();
  BOOL SeedPool(OEMCUIPPARAM* param, BOOL restricted);
  void MergeStoredPool(BOOL restricted, OEMCUIPPARAM* param, size_t count);
  void ApplyDevmodeWatermark(OemPrivateDevmode* devmode);
  // Writes the list, then removes the stored values it did not rewrite;
  // FALSE when a precondition fails or a value could not be written (the
  // earlier values then all stay).
  BOOL SavePool(OEMCUIPPARAM* param);
  BOOL WritePoolValue(const WatermarkEntry& entry, BOOL restricted, HANDLE printer, int index);
  static std::vector<BYTE> PackEntry(const WatermarkEntry& entry);
  BOOL DeleteStoredPool(BOOL restricted, HANDLE printer);

  // Naming rules; the list box is the details dialog's name list.
  void InitUntitledNames();
  void MarkUsedUntitledNames(HWND listBox);
  BOOL TakeUntitledName(HWND listBox, std::u16string* name);
  void ReleaseUntitledName(const std::u16string& name);
  // The name with " #n" (n from 2 to 30) that no entry uses; FALSE, the
  // name unchanged, when all 29 are taken.
  BOOL MakeUniqueName(std::u16string* name) const;
  int FindListIndex(HWND listBox, const std::u16string& name) const;

  // The list.
  WatermarkEntry* AppendEntry();
  void RemoveEntry(WatermarkEntry* entry);
  WatermarkEntry* FindEntry(const std::u16string& name);
  size_t CountEntries() const { return entries.size(); }
  size_t CountHiddenEntries() const;
  BOOL HasEntry(const std::u16string& name) const;
  void AppendDeletedName(const std::u16string& name) { deletedNames.push_back(name); }
  void EnsureNoneEntry();
  void RemoveDuplicateNone(HWND listBox);
  void FillNameList(HWND listBox) const;
  void FreeLists();

  std::list<WatermarkEntry> entries;
  std::list<WatermarkEntry> storedPool;
  std::vector<std::u16string> deletedNames;
  std::u16string noneText = u" [none]";
  LONG diagonalAngle = 52;
  struct UntitledRow {
    LONG used = 0;
    std::u16string name;
  } untitled[kUntitledRows];

 private:
  // Reads the printer's pool (at most 31 values) into `into`; the number of
  // values the enumeration gave, and their names.
  size_t ReadPrinterPool(OEMCUIPPARAM* param, BOOL restricted, std::list<WatermarkEntry>* into,
                         std::vector<std::u16string>* names) const;
  WatermarkEntry BuiltIn(int row, const std::u16string& font, DWORD angle) const;
};
