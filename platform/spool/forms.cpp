// Forms of the stand-in spooler: a fixed table of built-in forms, then the
// user forms kept in the simulated machine's registry.
//
// User form record: HKLM\SYSTEM\CurrentControlSet\Control\Print\Forms, one
// REG_BINARY value per form, named by the form, of 28 bytes:
//   i32 width, i32 height, i32 left, i32 top, i32 right, i32 bottom
//   (micrometres), u32 flags       -- little-endian
#include <cstring>

#include "platform/spool/packer.h"
#include "platform/spool/printhandle.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/machine.h"
#include "platform/win32/registry/registry.h"
#include "support/lebytes.h"

namespace {

const char16_t kForms[] = u"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Forms";
// Seven 4-byte fields: six signed measures and the flags.
constexpr size_t kRecordSize = 28;

// Width and height are in micrometres, the unit of the user records too: 8.5 inches at 25400 each
// give 215900.
struct BuiltIn {
  const char16_t* fName;
  LONG fWidth;
  LONG fHeight;
};

// In the order of the system's paper numbers 1 to 28.
const BuiltIn kBuiltIns[] = {
    {u"Letter", 215900, 279400},
    {u"Letter Small", 215900, 279400},
    {u"Tabloid", 279400, 431800},
    {u"Ledger", 431800, 279400},
    {u"Legal", 215900, 355600},
    {u"Statement", 139700, 215900},
    {u"Executive", 184150, 266700},
    {u"A3", 297000, 420000},
    {u"A4", 210000, 297000},
    {u"A4 Small", 210000, 297000},
    {u"A5", 148000, 210000},
    {u"B4 (JIS)", 257000, 364000},
    {u"B5 (JIS)", 182000, 257000},
    {u"Folio", 215900, 330200},
    {u"Quarto", 215000, 275000},
    {u"10x14", 254000, 355600},
    {u"11x17", 279400, 431800},
    {u"Note", 215900, 279400},
    {u"Envelope #9", 98425, 225425},
    {u"Envelope #10", 104775, 241300},
    {u"Envelope #11", 114300, 263525},
    {u"Envelope #12", 120650, 279400},
    {u"Envelope #14", 127000, 292100},
    {u"C size sheet", 431800, 558800},
    {u"D size sheet", 558800, 863600},
    {u"E size sheet", 863600, 1117600},
    {u"Envelope DL", 110000, 220000},
    {u"Envelope C5", 162000, 229000},
    {u"Envelope C3", 324000, 458000},
    {u"Envelope C4", 229000, 324000},
    {u"Envelope C6", 114000, 162000},
    {u"Envelope C65", 114000, 229000},
    {u"Envelope B4", 250000, 353000},
    {u"Envelope B5", 176000, 250000},
    {u"Envelope B6", 176000, 125000},
    {u"Envelope", 110000, 230000},
    {u"Envelope Monarch", 98425, 190500},
};

// Common shape of built-in and user forms, so that listing and lookup need not know where a form
// came from.
struct Form {
  std::u16string fName;
  DWORD fFlags;
  SIZEL fSize;
  RECTL fArea;
};

// The cast back to signed keeps negative coordinates intact through the unsigned load.
LONG GetI32(const uint8_t* p) { return static_cast<LONG>(LoadU32(p)); }

void PutI32(uint8_t* p, uint32_t v) { StoreU32(p, v); }

// Null means the name is free for a user form. Adding, changing and deleting all ask here first,
// which keeps the table's names out of the registry.
const BuiltIn* FindBuiltIn(std::u16string_view name) {
  for (const auto& b : kBuiltIns)
    if (KvNameEquals(b.fName, name)) return &b;
  return nullptr;
}

// Lists the built-in forms in table order, then the user forms in the order of the registry
// values. A built-in form's imageable area is its whole sheet.
std::vector<Form> AllForms() {
  std::vector<Form> forms;
  for (const auto& b : kBuiltIns)
    forms.push_back({b.fName, FORM_BUILTIN, {b.fWidth, b.fHeight}, {0, 0, b.fWidth, b.fHeight}});
  KvMachine::Get().Read([&](const KvRegKey& root) {
    KvRegKey* key = KvMachine::Find(root, KvSplitKeyPath(kForms));
    // Without the key there are simply no user forms; that is not an error.
    if (!key) return;
    for (const auto& v : key->fValues) {
      // The length check must come before the reads below, which use fixed offsets up to byte 27.
      // A value named like a built-in form is skipped so that a name is not listed with two
      // meanings.
      if (v.fType != REG_BINARY || v.fData.size() != kRecordSize || FindBuiltIn(v.fName)) continue;
      const uint8_t* d = v.fData.data();
      forms.push_back({v.fName,
                       static_cast<DWORD>(GetI32(d + 24)),
                       {GetI32(d), GetI32(d + 4)},
                       {GetI32(d + 8), GetI32(d + 12), GetI32(d + 16), GetI32(d + 20)}});
    }
  });
  return forms;
}

// Returns FALSE so that a caller can set the error and leave in one statement.
BOOL Fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

bool ValidForm(const FORM_INFO_1W* f) { return f->Size.cx > 0 && f->Size.cy > 0; }

// Writes the layout that AllForms reads, so the two must change together. The flags are stored as
// FORM_USER whatever the caller's record says. Callers check the name and size beforehand.
void StoreForm(std::u16string_view name, const FORM_INFO_1W* f) {
  uint8_t record[kRecordSize];
  const LONG fields[6] = {f->Size.cx,
                          f->Size.cy,
                          f->ImageableArea.left,
                          f->ImageableArea.top,
                          f->ImageableArea.right,
                          f->ImageableArea.bottom};
  // Field i goes to byte 4 * i: the right edge, i = 4, lands at 16, where AllForms looks for it.
  for (int i = 0; i < 6; ++i) PutI32(record + 4 * i, static_cast<uint32_t>(fields[i]));
  PutI32(record + 24, FORM_USER);
  KvMachineSetBinary(kForms, name, record, sizeof record);
}

bool HasUserForm(std::u16string_view name) { return KvMachineGetValue(kForms, name, nullptr); }

// Packs forms as FORM_INFO_1W records followed by their names.
BOOL Pack(const std::vector<Form>& forms, LPBYTE buffer, DWORD capacity, LPDWORD needed) {
  // The records take the front of the buffer, so the first name starts after the last record. The
  // packer keeps pointers into the form names, so forms must stay unchanged until Fill has run.
  KvPacker packer(sizeof(FORM_INFO_1W) * forms.size());
  std::vector<size_t> at;
  for (const auto& f : forms) at.push_back(packer.AddText(f.fName));
  *needed = static_cast<DWORD>(packer.Size());
  // The size is already in *needed here, so a caller can pass a null buffer first and come back
  // with one that fits.
  if (!buffer || capacity < packer.Size()) return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::memset(buffer, 0, packer.Size());
  packer.Fill(buffer);
  auto* out = reinterpret_cast<FORM_INFO_1W*>(buffer);
  // The stored offsets become addresses in the caller's buffer, so the records are valid only
  // while that buffer stays in place.
  for (size_t i = 0; i < forms.size(); ++i)
    out[i] = {forms[i].fFlags, reinterpret_cast<LPWSTR>(buffer + at[i]), forms[i].fSize,
              forms[i].fArea};
  return TRUE;
}

}  // namespace

// Fails with the size in *needed and a count of 0 when the buffer is short; the count is set only
// once the records are written.
BOOL EnumFormsW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD capacity, LPDWORD needed,
                LPDWORD returned) {
  if (!KvFindHandleOf<KvPrinterHandle>(printer)) return Fail(ERROR_INVALID_HANDLE);
  if (level != 1) return Fail(ERROR_INVALID_LEVEL);
  if (!needed || !returned) return Fail(ERROR_INVALID_PARAMETER);
  std::vector<Form> forms = AllForms();
  *returned = 0;
  if (!Pack(forms, buffer, capacity, needed)) return FALSE;
  *returned = static_cast<DWORD>(forms.size());
  return TRUE;
}

BOOL GetFormW(HANDLE printer, LPWSTR name, DWORD level, LPBYTE buffer, DWORD capacity,
              LPDWORD needed) {
  if (!KvFindHandleOf<KvPrinterHandle>(printer)) return Fail(ERROR_INVALID_HANDLE);
  if (level != 1) return Fail(ERROR_INVALID_LEVEL);
  if (!needed) return Fail(ERROR_INVALID_PARAMETER);
  // The first match wins, so built-in forms are searched before user forms. The one form found is
  // packed as a list of one; for an unknown name *needed is left untouched.
  for (const auto& f : AllForms())
    if (KvNameEquals(f.fName, KvWide(name))) return Pack({f}, buffer, capacity, needed);
  return Fail(ERROR_INVALID_FORM_NAME);
}

BOOL AddFormW(HANDLE printer, DWORD level, LPBYTE form) {
  if (!KvFindHandleOf<KvPrinterHandle>(printer)) return Fail(ERROR_INVALID_HANDLE);
  if (level != 1 && level != 2) return Fail(ERROR_INVALID_LEVEL);
  // Level 2 is read through the level 1 layout, with which a FORM_INFO_2W begins. Its further
  // fields are not stored.
  auto* f = reinterpret_cast<const FORM_INFO_1W*>(form);
  if (!f || !f->pName || !*f->pName) return Fail(ERROR_INVALID_PARAMETER);
  std::u16string name = KvWide(f->pName);
  // Adding never replaces a form; changing an existing one is left to SetFormW.
  if (FindBuiltIn(name) || HasUserForm(name)) return Fail(ERROR_FILE_EXISTS);
  if (!ValidForm(f)) return Fail(ERROR_INVALID_FORM_SIZE);
  StoreForm(name, f);
  return TRUE;
}

// The form is chosen by the name argument; the name inside the record is not read, so this call
// cannot rename. Built-in forms are refused as a bad parameter, unknown names as a bad form name.
BOOL SetFormW(HANDLE printer, LPWSTR name, DWORD level, LPBYTE form) {
  if (!KvFindHandleOf<KvPrinterHandle>(printer)) return Fail(ERROR_INVALID_HANDLE);
  if (level != 1) return Fail(ERROR_INVALID_LEVEL);
  auto* f = reinterpret_cast<const FORM_INFO_1W*>(form);
  std::u16string n = KvWide(name);
  if (!f) return Fail(ERROR_INVALID_PARAMETER);
  if (FindBuiltIn(n)) return Fail(ERROR_INVALID_PARAMETER);
  if (!HasUserForm(n)) return Fail(ERROR_INVALID_FORM_NAME);
  if (!ValidForm(f)) return Fail(ERROR_INVALID_FORM_SIZE);
  StoreForm(n, f);
  return TRUE;
}

BOOL DeleteFormW(HANDLE printer, LPWSTR name) {
  if (!KvFindHandleOf<KvPrinterHandle>(printer)) return Fail(ERROR_INVALID_HANDLE);
  std::u16string n = KvWide(name);
  if (FindBuiltIn(n)) return Fail(ERROR_INVALID_PARAMETER);
  // Captured by reference to carry the result out of the lambda. A missing key and a missing value
  // both leave it false and give the same error.
  bool removed = false;
  KvMachine::Get().Write([&](KvRegKey& root) {
    KvRegKey* key = KvMachine::Find(root, KvSplitKeyPath(kForms));
    removed = key && key->RemoveValue(n);
    return removed;
  });
  return removed ? TRUE : Fail(ERROR_INVALID_FORM_NAME);
}
