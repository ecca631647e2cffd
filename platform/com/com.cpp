// COM basics of the stand-in layer.
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/objbase.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/registry.h"

namespace {

// A thread's nesting depth and the threading model chosen by its outermost initialisation. The
// model has meaning only while the count is above 0.
struct ThreadState {
  int fCount = 0;
  DWORD fModel = 0;
};
thread_local ThreadState tCom;

struct Servers {
  std::mutex fMutex;
  // One entry for each successful load, so a module used twice stands here twice and each entry is
  // released by its own FreeLibrary.
  std::vector<HMODULE> fLoaded;
};
Servers& TheServers() {
  // Allocated once and never deleted, so it can still be used while other statics are being
  // destroyed at exit.
  static Servers* servers = new Servers;
  return *servers;
}

// A full path: a drive and a backslash, a UNC name, or a host path.
bool IsFullPath(const std::u16string& path) {
  // The character after the colon must be a separator: "C:\a.dll" passes, while "C:a.dll" is
  // relative to the drive's current directory and is refused.
  if (path.size() >= 3 && path[1] == u':' && (path[2] == u'\\' || path[2] == u'/')) return true;
  return path.rfind(u"\\\\", 0) == 0 || path.rfind(u"\\", 0) == 0 || path.rfind(u"/", 0) == 0;
}

// Reads the server string of a class from the key named by `kind`. It writes `path` only on
// success, which lets CoGetClassObject try a second kind after a miss.
bool ServerPath(REFCLSID clsid, std::u16string* path, const char16_t* kind = u"InprocServer32") {
  WCHAR text[39];
  StringFromGUID2(clsid, text, 39);
  const std::u16string key = u"CLSID\\" + std::u16string(text) + u"\\" + kind;
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
  DWORD type = 0, size = 0;
  // The first query asks only for type and size. An odd size cannot be UTF-16 text, and fewer than
  // 2 bytes cannot hold even a terminator.
  bool ok = RegQueryValueExW(h, u"", nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
            (type == REG_SZ || type == REG_EXPAND_SZ) && size >= 2 && size % 2 == 0;
  std::u16string value(size / 2, u'\0');
  ok = ok && RegQueryValueExW(h, u"", nullptr, &type, reinterpret_cast<BYTE*>(value.data()),
                              &size) == ERROR_SUCCESS;
  RegCloseKey(h);
  if (!ok) return false;
  // The stored size normally counts the terminator: 8 characters come back as 18 bytes, thus 9
  // units, and are cut to 8. Text stored without a terminator is kept whole.
  value.resize(value.find(u'\0') == std::u16string::npos ? value.size() : value.find(u'\0'));
  *path = value;
  return true;
}

// A local server's program: the command line of LocalServer32 up to its
// switches, the program path quoted or ending at the first blank. The
// program is played in-process: its module answers the class objects.
bool LocalServerPath(REFCLSID clsid, std::u16string* path) {
  std::u16string line;
  if (!ServerPath(clsid, &line, u"LocalServer32")) return false;
  // A quoted program may contain blanks: "C:\My App\a.exe" /x yields C:\My App\a.exe. An opening
  // quote that is never closed is refused. Unquoted, C:\a.exe /x yields C:\a.exe.
  if (!line.empty() && line[0] == u'"') {
    const size_t end = line.find(u'"', 1);
    if (end == std::u16string::npos) return false;
    *path = line.substr(1, end - 1);
  } else {
    *path = line.substr(0, line.find(u' '));
  }
  return !path->empty();
}

struct SecurityCalls {
  std::mutex fMutex;
  std::vector<KvComSecurityCall> fCalls;
};
SecurityCalls& TheSecurityCalls() {
  static SecurityCalls* calls = new SecurityCalls;
  return *calls;
}

int Hex(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

}  // namespace

HRESULT CoInitialize(void* reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

// A different model is refused only while the thread is initialised; once the count is back at 0
// the thread may choose again.
HRESULT CoInitializeEx(void*, DWORD model) {
  if (tCom.fCount > 0 && tCom.fModel != model) return RPC_E_CHANGED_MODE;
  tCom.fModel = model;
  return tCom.fCount++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
  // Surplus calls stop at 0, as a negative count would make the next initialisation answer
  // S_FALSE.
  if (tCom.fCount > 0) --tCom.fCount;
}

int KvComInitCount() { return tCom.fCount; }

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void*, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (tCom.fCount == 0) return CO_E_NOTINITIALIZED;
  std::u16string path;
  // The in-process entry wins when the context allows both kinds; LocalServer32 is read only when
  // that lookup fails or was not asked for.
  const bool inproc = (context & CLSCTX_INPROC_SERVER) && ServerPath(clsid, &path);
  if (!inproc && !((context & CLSCTX_LOCAL_SERVER) && LocalServerPath(clsid, &path)))
    return REGDB_E_CLASSNOTREG;
  if (!IsFullPath(path)) return CO_E_DLLNOTFOUND;
  HMODULE module = LoadLibraryW(path.c_str());
  if (!module) return CO_E_DLLNOTFOUND;
  auto get = reinterpret_cast<DllGetClassObjectProc>(GetProcAddress(module, "DllGetClassObject"));
  if (!get) {
    FreeLibrary(module);
    return CO_E_ERRORINDLL;
  }
  // The server runs before the lock is taken, so its entry point may itself create objects through
  // this function without blocking on the mutex.
  const HRESULT hr = get(clsid, riid, ppv);
  Servers& s = TheServers();
  std::lock_guard lock(s.fMutex);
  // Recorded even when the server refused the class, because the load still holds a module
  // reference that CoFreeUnusedLibraries has to give back.
  s.fLoaded.push_back(module);
  return hr;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory,
                                reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  // Guards against a server that reports success but hands back no class object.
  if (!factory) return E_UNEXPECTED;
  hr = factory->CreateInstance(outer, riid, ppv);
  // The factory is needed only for the creation; the new object carries its own reference.
  factory->Release();
  return hr;
}

void CoFreeUnusedLibraries() {
  Servers& s = TheServers();
  std::lock_guard lock(s.fMutex);
  // Walks backwards because erase shifts the later entries down, and those have already been
  // visited. A server without DllCanUnloadNow stays loaded.
  for (size_t i = s.fLoaded.size(); i-- > 0;) {
    auto can =
        reinterpret_cast<DllCanUnloadNowProc>(GetProcAddress(s.fLoaded[i], "DllCanUnloadNow"));
    if (can && can() == S_OK) {
      FreeLibrary(s.fLoaded[i]);
      s.fLoaded.erase(s.fLoaded.begin() + static_cast<ptrdiff_t>(i));
    }
  }
}

void* CoTaskMemAlloc(size_t size) { return std::malloc(size ? size : 1); }
// A size of 0 is raised to 1, since realloc with 0 may free the block instead of returning a
// usable one.
void* CoTaskMemRealloc(void* block, size_t size) { return std::realloc(block, size ? size : 1); }
void CoTaskMemFree(void* block) { std::free(block); }

HRESULT CoCreateGuid(GUID* guid) {
  if (!guid) return E_INVALIDARG;
  return UuidCreate(guid) == RPC_S_OK ? S_OK : E_FAIL;
}

int StringFromGUID2(REFGUID guid, LPOLESTR text, int chars) {
  if (!text || chars < 39) return 0;
  static const char kDigits[] = "0123456789ABCDEF";
  // The bytes are laid out in the order they are printed, high byte first for the three integers:
  // Data1 0xABCE80D7 becomes AB CE 80 D7. Data4 is already in print order.
  uint8_t bytes[16];
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(guid.Data1 >> (24 - 8 * i));
  bytes[4] = static_cast<uint8_t>(guid.Data2 >> 8);
  bytes[5] = static_cast<uint8_t>(guid.Data2);
  bytes[6] = static_cast<uint8_t>(guid.Data3 >> 8);
  bytes[7] = static_cast<uint8_t>(guid.Data3);
  for (int i = 0; i < 8; ++i) bytes[8 + i] = guid.Data4[i];
  int at = 0;
  text[at++] = u'{';
  for (int i = 0; i < 16; ++i) {
    // The dashes fall before bytes 4, 6, 8 and 10, giving 8-4-4-4-12 digits. With braces and
    // terminator that is 2 + 32 + 4 + 1 = 39 characters.
    if (i == 4 || i == 6 || i == 8 || i == 10) text[at++] = u'-';
    text[at++] = static_cast<WCHAR>(kDigits[bytes[i] >> 4]);
    text[at++] = static_cast<WCHAR>(kDigits[bytes[i] & 15]);
  }
  text[at++] = u'}';
  text[at++] = 0;
  return at;
}

bool KvIsBracedGuid(const OLECHAR* text, size_t length) {
  if (!text || length != 38 || text[0] != u'{' || text[37] != u'}') return false;
  for (size_t i = 1; i < 37; ++i) {
    // The opening brace shifts the dashes to 9, 14, 19 and 24. Every other position between the
    // braces must be a digit for which Hex is not negative.
    const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    if (dash ? text[i] != u'-' : Hex(text[i]) < 0) return false;
  }
  return true;
}

HRESULT CLSIDFromString(const OLECHAR* text, CLSID* clsid) {
  if (!text || !clsid) return E_INVALIDARG;
  // Counting stops at 39, enough to tell that a text is too long without scanning the rest of it.
  size_t length = 0;
  while (length < 39 && text[length]) ++length;
  // Checked before anything is written, so a bad text leaves `clsid` untouched and the loop below
  // needs no error path.
  if (!KvIsBracedGuid(text, length)) return CO_E_CLASSSTRING;
  uint8_t bytes[16];
  int n = 0;
  for (size_t i = 1; i < 37; ++i) {
    if (text[i] == u'-') continue;
    // An even digit sets the high half of a byte and an odd one is ORed into the low half: 'A'
    // gives 0xA0, then 'B' gives 0xAB.
    bytes[n / 2] = static_cast<uint8_t>(n % 2 ? (bytes[n / 2] | Hex(text[i])) : Hex(text[i]) << 4);
    ++n;
  }
  clsid->Data1 = static_cast<DWORD>(bytes[0]) << 24 | static_cast<DWORD>(bytes[1]) << 16 |
                 static_cast<DWORD>(bytes[2]) << 8 | bytes[3];
  clsid->Data2 = static_cast<WORD>(bytes[4] << 8 | bytes[5]);
  clsid->Data3 = static_cast<WORD>(bytes[6] << 8 | bytes[7]);
  for (int i = 0; i < 8; ++i) clsid->Data4[i] = bytes[8 + i];
  return NOERROR;
}

HRESULT CoInitializeSecurity(void*, LONG, void*, void*, DWORD authnLevel, DWORD impLevel, void*,
                             DWORD capabilities, void*) {
  SecurityCalls& c = TheSecurityCalls();
  std::lock_guard lock(c.fMutex);
  // The call is recorded whether or not the thread is initialised; only the answer depends on
  // that.
  c.fCalls.push_back({authnLevel, impLevel, capabilities});
  return tCom.fCount ? S_OK : CO_E_NOTINITIALIZED;
}

std::vector<KvComSecurityCall> KvComSecurityCalls() {
  SecurityCalls& c = TheSecurityCalls();
  std::lock_guard lock(c.fMutex);
  // Returns a copy made under the lock, so the caller can walk it while other threads add calls.
  return c.fCalls;
}
