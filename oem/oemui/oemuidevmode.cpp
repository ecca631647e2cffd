// COemUI::DevMode: the shared device-mode core, then the job's user and
// host-application stamps and the combined source and media rules.
#include <cstring>

#include "oem/oemui/oemui.h"
#include "oem/shared/oemfeatures.h"
#include "oem/shared/oemhelper.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/localheap.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/registry.h"

namespace {

constexpr DWORD kSourceMediaBase = 1000;
constexpr size_t kStampedUserChars = 16;

// The job-storage user name: the Windows user in upper case, 16 characters.
void StampUserName(OemPrivateDevmode* dm) {
  WCHAR name[257] = {};
  DWORD chars = 257;
  if (!GetUserNameW(name, &chars)) return;
  std::u16string user = KvWide(name).substr(0, kStampedUserChars);
  for (char16_t& c : user)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  OemSetFieldText(dm->jobUserName, user);
}

// At most 15 bytes of the UTF-8 name, cut before a character they would
// split, and the terminator.
void StampHostApp(OemPrivateDevmode* dm) {
  char* name = nullptr;
  if (!OemHelper().GetHostAppNameUtf8(&name)) return;
  if (std::strcmp(name, "spoolsv.exe") != 0) {
    size_t n = std::min(std::strlen(name), kOemHostAppBytes - 1);
    if (n < std::strlen(name))
      while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
    BYTE field[kOemHostAppBytes] = {};
    std::memcpy(field, name, n);
    std::memcpy(dm->hostApp, field, kOemHostAppBytes);
  }
  LocalFree(name);
}

// A REG_DWORD printer-data value; a value of another type or size is a
// failed read.
bool ReadDword(HANDLE printer, const char16_t* name, DWORD* value) {
  std::u16string copy = name;
  DWORD type = 0, needed = 0;
  BYTE data[4];
  if (GetPrinterDataW(printer, copy.data(), &type, data, sizeof data, &needed) != ERROR_SUCCESS ||
      type != REG_DWORD || needed != 4)
    return false;
  std::memcpy(value, data, 4);
  return true;
}

bool CanReadValue(HANDLE printer, const char16_t* name) {
  std::u16string copy = name;
  DWORD type = 0, needed = 0;
  const DWORD status = GetPrinterDataW(printer, copy.data(), &type, nullptr, 0, &needed);
  return status == ERROR_SUCCESS || status == ERROR_MORE_DATA;
}

void ApplyCombinedMedia(const OEMDMPARAM* p, OemPrivateDevmode* dm) {
  DEVMODEW* in = p->pPublicDMIn;
  DEVMODEW* out = p->pPublicDMOut;
  if (!in) return;
  // A source above 1000 carries a media type.
  if (in->dmDefaultSource > static_cast<SHORT>(kSourceMediaBase)) {
    in->dmMediaType = static_cast<DWORD>(in->dmDefaultSource) - kSourceMediaBase;
    if (out) out->dmMediaType = in->dmMediaType;
  }
  const DWORD source = static_cast<DWORD>(static_cast<USHORT>(in->dmDefaultSource));
  if (in->dmMediaType == dm->rememberedMediaType || in->dmDefaultSource >= 1000 ||
      dm->otherPagesMediaType != in->dmMediaType)
    return;
  if (dm->otherPagesSource != source) {
    dm->savedSource = source;
    return;
  }
  if (CanReadValue(p->hPrinter, kOemMediaCount) &&
      !KvNameEquals(OemProcessFileName(), u"spoolsv.exe")) {
    in->dmDefaultSource = static_cast<SHORT>(in->dmMediaType + kSourceMediaBase);
    if (out) out->dmDefaultSource = in->dmDefaultSource;
  }
}

}  // namespace

HRESULT COemUI::DevMode(DWORD dwMode, OEMDMPARAM* p) {
  if (!OemHelper().OemDevMode(dwMode, p)) return E_FAIL;
  if (dwMode != OEMDM_CONVERT && dwMode != OEMDM_MERGE) return S_OK;
  auto* dm = static_cast<OemPrivateDevmode*>(p->pOEMDMOut);
  if (dm->customUserName == 0) StampUserName(dm);
  StampHostApp(dm);
  DWORD combined = 0;
  if (!ReadDword(p->hPrinter, kOemCombinedMediaStatus, &combined)) return S_OK;
  if (combined != 0) ApplyCombinedMedia(p, dm);
  return S_OK;
}
