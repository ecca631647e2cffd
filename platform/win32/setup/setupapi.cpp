// The Setup API of the stand-in layer. Devices live in the machine's
// registry: HKLM\SYSTEM\CurrentControlSet\Enum\<enumerator>\<device>\<instance>
// with "HardwareID" (REG_MULTI_SZ) and, for a device that refuses removal,
// "KvLocked" (REG_DWORD 1). A device set is a snapshot of the instance paths.
#include "platform/win32/setup/setupapi.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "platform/win32/ansi/ansicodec.h"
#include "platform/win32/base/kernel.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/machine.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/setup/infreader.h"
#include "support/lebytes.h"
#include "support/wholefile.h"

namespace {

const char16_t kEnum[] = u"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum";

BOOL Fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

// A member's position is its identity: SetupDiEnumDeviceInfo stores it in the record and MemberOf
// reads it back. Removing a device leaves its path here, so the indexes of the others do not
// shift.
class DeviceSet : public KvObject {
 public:
  std::vector<KvRegPath> fMembers;
};

class InfHandle : public KvObject {
 public:
  KvInfFile fInf;
};

// Appends the instance's parts to those of kEnum: USB\VID_1\1 adds the three levels USB, VID_1 and
// 1.
KvRegPath InstancePath(std::u16string_view instance) {
  KvRegPath path = KvSplitKeyPath(kEnum);
  for (auto& part : KvSplitKeyPath(instance)) path.push_back(std::move(part));
  return path;
}

std::shared_ptr<DeviceSet> SetOf(HDEVINFO set) { return KvFindHandleOf<DeviceSet>(set); }

// The member a record names, checked against the set.
const KvRegPath* MemberOf(HDEVINFO set, const SP_DEVINFO_DATA* data,
                          std::shared_ptr<DeviceSet>* keep) {
  *keep = SetOf(set);
  if (!*keep) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Reserved comes back from the caller's record, so it is checked against this set before it is
  // used as an index.
  if (!data || data->cbSize != sizeof(SP_DEVINFO_DATA) ||
      data->Reserved >= (*keep)->fMembers.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The pointer leads into the set's own vector. The caller's `keep` shares ownership of the set
  // and must outlive every use of the pointer.
  return &(*keep)->fMembers[data->Reserved];
}

// The hardware-id list of a member as its UTF-16 strings.
BOOL HardwareIds(HDEVINFO set, SP_DEVINFO_DATA* data, DWORD property,
                 std::vector<std::u16string>* ids) {
  std::shared_ptr<DeviceSet> keep;
  const KvRegPath* path = MemberOf(set, data, &keep);
  if (!path) return FALSE;
  if (property != SPDRP_HARDWAREID) return Fail(ERROR_INVALID_DATA);
  // Two flags, because the callback can only return early: they let the code after Read tell a
  // vanished device (ERROR_NO_SUCH_DEVINST) from one without the value (ERROR_INVALID_DATA).
  bool exists = false, has = false;
  KvMachine::Get().Read([&](const KvRegKey& root) {
    KvRegKey* key = KvMachine::Find(root, *path);
    if (!key) return;
    exists = true;
    KvRegValue* v = key->FindValue(u"HardwareID");
    if (!v) return;
    has = true;
    std::u16string all = LoadUtf16(v->fData.data(), v->fData.size() / 2);
    size_t at = 0;
    // Cuts the list at its NULs. For A NUL BC NUL NUL, the first string spans 0 to 1 and the
    // second 2 to 4; at 5 the next NUL is found at once, which ends the list. A last string
    // without a NUL runs to the end of the data.
    while (at < all.size()) {
      size_t end = all.find(u'\0', at);
      if (end == std::u16string::npos) end = all.size();
      if (end == at) break;
      ids->push_back(all.substr(at, end - at));
      at = end + 1;
    }
  });
  if (!exists) return Fail(ERROR_NO_SUCH_DEVINST);
  if (!has) return Fail(ERROR_INVALID_DATA);
  return TRUE;
}

// A REG_MULTI_SZ list's bytes in UTF-16 or in ANSI: each string ended by
// a NUL, the list by one more.
std::vector<uint8_t> MultiString(const std::vector<std::u16string>& list, bool ansi) {
  // The single string "A" takes 6 bytes in UTF-16 (three units) and 3 in ANSI.
  std::vector<uint8_t> bytes;
  for (const auto& s : list) {
    if (ansi) {
      std::string text = KvWideToAnsi(s);
      bytes.insert(bytes.end(), text.begin(), text.end());
      bytes.push_back(0);
    } else {
      AppendUtf16(bytes, s);
      AppendU16(bytes, 0);
    }
  }
  // The list's own terminator is written even for an empty list, which is then 2 bytes wide or 1
  // byte in ANSI. The second zero completes the UTF-16 unit.
  bytes.push_back(0);
  if (!ansi) bytes.push_back(0);
  return bytes;
}

// Answers a property by the size protocol: bytes of the list, each string
// ended by a NUL unit, the list by one more.
BOOL Deliver(const std::vector<uint8_t>& bytes, LPDWORD type, LPBYTE buffer, DWORD size,
             LPDWORD required) {
  // Size and type are stored before the buffer is checked, so a sizing call with a null buffer
  // learns both although it fails.
  if (required) *required = static_cast<DWORD>(bytes.size());
  if (type) *type = REG_MULTI_SZ;
  if (!buffer || size < bytes.size()) return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(buffer, bytes.data(), bytes.size());
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// Only INF_STYLE_WIN4 puts a demand on the content; without that bit, whatever KvParseInf makes of
// a readable file is accepted. The handle is added last, so a refused file leaves none behind.
HINF OpenInf(const std::u16string& name, DWORD style) {
  std::vector<uint8_t> bytes;
  if (!kvsupport::ReadWholeFile(KvHostPath(name), &bytes)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  auto handle = std::make_shared<InfHandle>();
  handle->fInf = KvParseInf(bytes);
  if ((style & INF_STYLE_WIN4) && !KvIsWin4Inf(handle->fInf)) {
    SetLastError(ERROR_WRONG_INF_STYLE);
    return INVALID_HANDLE_VALUE;
  }
  return KvAddHandle(handle);
}

// Turns a context's section index back into a section, or null when it is out of range.
const KvInfSection* SectionOf(const KvInfFile& inf, UINT index) {
  return index < inf.fSections.size() ? &inf.fSections[index] : nullptr;
}

// Fills the context with positions, not pointers. A null key matches the first line whatever its
// key; a missing section and a section without a matching line give the same error.
BOOL FindFirst(HINF inf, const std::u16string& section, const std::u16string* key,
               INFCONTEXT* context) {
  auto h = KvFindHandleOf<InfHandle>(inf);
  if (!h || !context) return Fail(ERROR_INVALID_PARAMETER);
  const KvInfSection* s = h->fInf.Find(section);
  if (!s) return Fail(ERROR_LINE_NOT_FOUND);
  // Find returns a pointer into fSections, so subtracting the vector's start below yields the
  // section's index.
  for (size_t i = 0; i < s->fLines.size(); ++i) {
    if (key && !KvNameEquals(s->fLines[i].fKey, *key)) continue;
    *context = {inf, inf, static_cast<UINT>(s - h->fInf.fSections.data()), static_cast<UINT>(i)};
    return TRUE;
  }
  return Fail(ERROR_LINE_NOT_FOUND);
}

// The text of the context's line, or false (with the last error set).
bool LineText(const INFCONTEXT* context, std::u16string* text) {
  // The context is resolved anew on each call: its handle must still lead to an INF, and both
  // indexes must be in range. A null context takes the same error path.
  auto h = context ? KvFindHandleOf<InfHandle>(context->Inf) : nullptr;
  const KvInfSection* s = h ? SectionOf(h->fInf, context->Section) : nullptr;
  if (!s || context->Line >= s->fLines.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const auto& fields = s->fLines[context->Line].fFields;
  // Fields are joined as parsed, trimmed and without their quotes: "A = x, y" gives "x,y". A comma
  // that was quoted can no longer be told from a separator.
  for (size_t i = 0; i < fields.size(); ++i) *text += (i ? u"," : u"") + fields[i];
  return true;
}

// Unlike Deliver, a null buffer here is a successful size query. Sizes count characters with the
// NUL: "x,y" needs 4, so a size of 3 fails and leaves the buffer untouched.
template <class C>
BOOL DeliverText(const std::basic_string<C>& text, C* buffer, DWORD size, LPDWORD required) {
  if (required) *required = static_cast<DWORD>(text.size() + 1);
  if (!buffer) return TRUE;
  if (size < text.size() + 1) return Fail(ERROR_INSUFFICIENT_BUFFER);
  text.copy(buffer, text.size());
  buffer[text.size()] = 0;
  return TRUE;
}

}  // namespace

HDEVINFO SetupDiGetClassDevsW(const GUID* classGuid, LPCWSTR enumerator, HWND, DWORD flags) {
  // Flags other than DIGCF_ALLCLASSES are not looked at, so adding DIGCF_PRESENT does not narrow
  // the set.
  if (classGuid || (enumerator && *enumerator) || !(flags & DIGCF_ALLCLASSES)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  auto set = std::make_shared<DeviceSet>();
  KvMachine::Get().Read([&](const KvRegKey& root) {
    KvRegPath base = KvSplitKeyPath(kEnum);
    KvRegKey* all = KvMachine::Find(root, base);
    // Without the Enum key the set stays empty but its handle is still valid; enumeration then
    // ends at index 0 with ERROR_NO_MORE_ITEMS.
    if (!all) return;
    // Devices are exactly the keys three levels below Enum; a device key without an instance below
    // it adds nothing.
    for (const auto& enumerator : all->fSubkeys)
      for (const auto& device : enumerator->fSubkeys)
        for (const auto& instance : device->fSubkeys) {
          KvRegPath path = base;
          path.insert(path.end(), {enumerator->fName, device->fName, instance->fName});
          set->fMembers.push_back(std::move(path));
        }
  });
  return KvAddHandle(set);
}

HDEVINFO SetupDiGetClassDevsA(const GUID* classGuid, LPCSTR enumerator, HWND parent, DWORD flags) {
  std::u16string wide = KvAnsiArg(enumerator);
  return SetupDiGetClassDevsW(classGuid, enumerator ? wide.c_str() : nullptr, parent, flags);
}

BOOL SetupDiEnumDeviceInfo(HDEVINFO set, DWORD index, SP_DEVINFO_DATA* data) {
  auto s = SetOf(set);
  if (!s) return Fail(ERROR_INVALID_HANDLE);
  if (!data || data->cbSize != sizeof(SP_DEVINFO_DATA)) return Fail(ERROR_INVALID_USER_BUFFER);
  if (index >= s->fMembers.size()) return Fail(ERROR_NO_MORE_ITEMS);
  data->ClassGuid = {};
  // One more than the index, so the first device does not get 0. Later calls go by Reserved, not
  // by this field.
  data->DevInst = index + 1;
  data->Reserved = index;
  return TRUE;
}

BOOL SetupDiGetDeviceRegistryPropertyW(HDEVINFO set, SP_DEVINFO_DATA* data, DWORD property,
                                       LPDWORD type, LPBYTE buffer, DWORD size, LPDWORD required) {
  std::vector<std::u16string> ids;
  if (!HardwareIds(set, data, property, &ids)) return FALSE;
  return Deliver(MultiString(ids, false), type, buffer, size, required);
}

BOOL SetupDiGetDeviceRegistryPropertyA(HDEVINFO set, SP_DEVINFO_DATA* data, DWORD property,
                                       LPDWORD type, LPBYTE buffer, DWORD size, LPDWORD required) {
  std::vector<std::u16string> ids;
  if (!HardwareIds(set, data, property, &ids)) return FALSE;
  return Deliver(MultiString(ids, true), type, buffer, size, required);
}

BOOL SetupDiCallClassInstaller(UINT function, HDEVINFO set, SP_DEVINFO_DATA* data) {
  std::shared_ptr<DeviceSet> keep;
  const KvRegPath* path = MemberOf(set, data, &keep);
  if (!path) return FALSE;
  // Checked after the member, so a bad set or record is reported first, whatever the function.
  if (function != DIF_REMOVE) return Fail(ERROR_DI_DO_DEFAULT);
  DWORD status = ERROR_SUCCESS;
  // The callback returns true only where it removed the key; the refusals leave the registry
  // unchanged and pass their code out through `status`.
  KvMachine::Get().Write([&](KvRegKey& root) {
    KvRegKey* key = KvMachine::Find(root, *path);
    if (!key) {
      status = ERROR_NO_SUCH_DEVINST;
      return false;
    }
    KvRegValue* locked = key->FindValue(u"KvLocked");
    if (locked && locked->fData.size() == 4 && LoadU32(locked->fData.data()) == 1) {
      status = ERROR_ACCESS_DENIED;
      return false;
    }
    // The full path was just found, so its parent exists too and needs no null check. Only the
    // instance key goes; the device and enumerator keys above it stay.
    KvRegPath parent(path->begin(), path->end() - 1);
    KvMachine::Find(root, parent)->RemoveSubkey(path->back());
    return true;
  });
  return status == ERROR_SUCCESS ? TRUE : Fail(status);
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set) {
  // The typed lookup keeps this call from closing a handle of another kind, such as an open INF.
  if (!SetOf(set)) return Fail(ERROR_INVALID_HANDLE);
  KvRemoveHandle(set);
  return TRUE;
}

HINF SetupOpenInfFileW(LPCWSTR name, LPCWSTR, DWORD style, UINT* errorLine) {
  // Set to 0 on every call, including one that fails; no line number is reported.
  if (errorLine) *errorLine = 0;
  return OpenInf(KvWide(name), style);
}

HINF SetupOpenInfFileA(LPCSTR name, LPCSTR, DWORD style, UINT* errorLine) {
  if (errorLine) *errorLine = 0;
  return OpenInf(KvAnsiArg(name), style);
}

void SetupCloseInfFile(HINF inf) {
  if (KvFindHandleOf<InfHandle>(inf)) KvRemoveHandle(inf);
}

BOOL SetupFindFirstLineW(HINF inf, LPCWSTR section, LPCWSTR key, INFCONTEXT* context) {
  // The null key must reach FindFirst as a null pointer, since that is what switches its key
  // comparison off.
  std::u16string k = KvWide(key);
  return FindFirst(inf, KvWide(section), key ? &k : nullptr, context);
}

BOOL SetupFindFirstLineA(HINF inf, LPCSTR section, LPCSTR key, INFCONTEXT* context) {
  std::u16string k = KvAnsiArg(key);
  return FindFirst(inf, KvAnsiArg(section), key ? &k : nullptr, context);
}

// Steps to the following line whatever its key, also after a search by key. `in` and `out` may be
// the same context, because everything needed from `in` is read before `out` changes.
BOOL SetupFindNextLine(const INFCONTEXT* in, INFCONTEXT* out) {
  auto h = in ? KvFindHandleOf<InfHandle>(in->Inf) : nullptr;
  const KvInfSection* s = h ? SectionOf(h->fInf, in->Section) : nullptr;
  if (!s || !out) return Fail(ERROR_INVALID_PARAMETER);
  if (in->Line + 1 >= s->fLines.size()) return Fail(ERROR_LINE_NOT_FOUND);
  *out = *in;
  ++out->Line;
  return TRUE;
}

// The line comes from the context alone; the INF, section and key arguments are ignored, and a
// null context fails with ERROR_INVALID_PARAMETER.
BOOL SetupGetLineTextW(const INFCONTEXT* context, HINF, LPCWSTR, LPCWSTR, LPWSTR buffer, DWORD size,
                       LPDWORD required) {
  std::u16string text;
  if (!LineText(context, &text)) return FALSE;
  return DeliverText(text, buffer, size, required);
}

BOOL SetupGetLineTextA(const INFCONTEXT* context, HINF, LPCSTR, LPCSTR, LPSTR buffer, DWORD size,
                       LPDWORD required) {
  std::u16string text;
  if (!LineText(context, &text)) return FALSE;
  // Converted before it is measured, so `required` counts ANSI characters rather than UTF-16
  // units.
  return DeliverText(KvWideToAnsi(text), buffer, size, required);
}

void KvAddDevice(const KvDeviceSetup& device) {
  KvMachine::Get().Write([&](KvRegKey& root) {
    KvRegKey* key = KvMachine::Create(root, InstancePath(device.fInstance));
    // No ids means no value at all, which a property query answers with ERROR_INVALID_DATA; an
    // empty list would instead be delivered as a bare terminator.
    if (!device.fHardwareIds.empty()) {
      std::vector<uint8_t> data = MultiString(device.fHardwareIds, false);
      key->SetValue(u"HardwareID", REG_MULTI_SZ, data.data(), data.size());
    }
    if (device.fLocked) {
      uint8_t one[4];
      StoreU32(one, 1);
      key->SetValue(u"KvLocked", REG_DWORD, one, 4);
    }
    return true;
  });
}

bool KvDeviceExists(std::u16string_view instance) {
  bool found = false;
  KvMachine::Get().Read([&](const KvRegKey& root) {
    found = KvMachine::Find(root, InstancePath(instance)) != nullptr;
  });
  return found;
}
