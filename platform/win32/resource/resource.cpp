// Module resources of the stand-in layer.
#include "platform/win32/resource/resource.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/win32/base/module.h"
#include "platform/win32/base/wstr.h"

namespace {

std::atomic<size_t> sLiveBytes{0};  // of every entry alive

// One resource, whose address is the HRSRC given to callers. Copying is barred and the bytes are
// const, so the size added to sLiveBytes at construction is the size taken off at destruction, and
// pointers into fData stay good while the entry lives.
struct Entry {
  Entry(const KvResourceKey& type, const KvResourceKey& name, WORD language,
        std::vector<uint8_t> data, std::u16string typeText, std::u16string nameText)
      : fType(type),
        fName(name),
        fLanguage(language),
        fData(std::move(data)),
        fTypeText(std::move(typeText)),
        fNameText(std::move(nameText)) {
    // Reads the member: the parameter `data` has already been moved from.
    sLiveBytes += fData.size();
  }
  ~Entry() { sLiveBytes -= fData.size(); }
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;

  const KvResourceKey fType;
  const KvResourceKey fName;
  const WORD fLanguage;
  const std::vector<uint8_t> fData;
  const std::u16string fTypeText;  // what enumeration hands out for a named key
  const std::u16string fNameText;
};

// A resource's handle and bytes live as long as the module holds it, as
// the system's stay valid while their module is loaded: until the entry is
// replaced by other bytes or the module's resources are cleared. Setting
// the same bytes again keeps the entry and its handle.
struct Table {
  std::mutex fMutex;
  std::map<std::u16string, std::vector<std::shared_ptr<Entry>>> fModules;  // by upper-case path
};

// Allocated once and never deleted, so the table is still usable while static objects are
// destroyed at exit.
Table& TheTable() {
  static Table* table = new Table();
  return *table;
}

// Gives paths and names one spelling for comparison: a slash becomes a backslash and a to z become
// A to Z; other letters, such as 'ü', keep their case.
std::u16string Upper(std::u16string_view text) {
  std::u16string s(text);
  for (auto& c : s) {
    if (c == u'/') c = u'\\';
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  }
  return s;
}

std::u16string PathOf(HMODULE module) {
  if (!module) return {};
  WCHAR path[1024];
  DWORD n = GetModuleFileNameW(module, path, 1024);
  return n ? Upper(std::u16string_view(path, n)) : std::u16string();
}

bool Matches(const KvResourceKey& key, LPCWSTR id) {
  // An id below 65536 is a number held in the pointer itself and must not be read as text; it
  // matches only keys without a name.
  if (IS_INTRESOURCE(id)) return key.fName.empty() && key.fNumber == KvResourceNumber(id);
  return !key.fName.empty() && Upper(key.fName) == Upper(KvWide(id));
}

// Named keys first (by upper-case name), then numbers ascending.
bool KeyLess(const KvResourceKey& a, const KvResourceKey& b) {
  if (a.fName.empty() != b.fName.empty()) return !a.fName.empty();
  if (!a.fName.empty()) return Upper(a.fName) < Upper(b.fName);
  return a.fNumber < b.fNumber;
}

// Defined through KeyLess so that removing duplicates and sorting agree: "Custom" and "CUSTOM" are
// one key.
bool KeyEqual(const KvResourceKey& a, const KvResourceKey& b) {
  return !KeyLess(a, b) && !KeyLess(b, a);
}

// A snapshot: an entry replaced meanwhile lives until the call is done.
std::vector<std::shared_ptr<Entry>> EntriesOf(HMODULE module) {
  Table& t = TheTable();
  std::u16string path = PathOf(module);
  std::lock_guard<std::mutex> lock(t.fMutex);
  auto it = t.fModules.find(path);
  return it == t.fModules.end() ? std::vector<std::shared_ptr<Entry>>() : it->second;
}

// A numbered key goes out as a pointer whose value is the number; for a named one the pointer
// leads into the entry's own text, so the entry must outlive its use.
LPWSTR IdOf(const KvResourceKey& key, const std::u16string& text) {
  return key.fName.empty() ? const_cast<LPWSTR>(MAKEINTRESOURCEW(key.fNumber))
                           : const_cast<LPWSTR>(text.c_str());
}

BOOL Stopped() {
  SetLastError(ERROR_RESOURCE_ENUM_USER_STOP);
  return FALSE;
}

}  // namespace

// Scans the snapshot and notes how far the match got, type, then name, then language, so that the
// error names the first part that is missing. The handle is a bare pointer: once the snapshot is
// gone, the table's reference keeps it valid.
HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language) {
  bool typeSeen = false;
  bool nameSeen = false;
  for (const auto& e : EntriesOf(module)) {
    if (!Matches(e->fType, type)) continue;
    typeSeen = true;
    if (!Matches(e->fName, name)) continue;
    nameSeen = true;
    if (e->fLanguage == language) return reinterpret_cast<HRSRC>(e.get());
  }
  SetLastError(nameSeen   ? ERROR_RESOURCE_LANG_NOT_FOUND
               : typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND
                          : ERROR_RESOURCE_TYPE_NOT_FOUND);
  return nullptr;
}

HGLOBAL LoadResource(HMODULE, HRSRC resource) {
  if (!resource) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // The handle is the address of the bytes, owned by the entry; there is nothing to release, and
  // LockResource can answer it unchanged.
  return const_cast<uint8_t*>(reinterpret_cast<Entry*>(resource)->fData.data());
}

LPVOID LockResource(HGLOBAL data) { return data; }

DWORD SizeofResource(HMODULE, HRSRC resource) {
  return resource ? static_cast<DWORD>(reinterpret_cast<Entry*>(resource)->fData.size()) : 0;
}

BOOL EnumResourceTypesW(HMODULE module, ENUMRESTYPEPROCW proc, LONG_PTR param) {
  // The snapshot must last to the end of the function: `types` and the texts passed to `proc`
  // point into its entries. As fMutex is not held here, the callback may call back into these
  // functions.
  auto entries = EntriesOf(module);
  std::vector<const Entry*> types;
  for (const auto& e : entries)
    if (std::none_of(types.begin(), types.end(),
                     [&](const Entry* t) { return KeyEqual(t->fType, e->fType); }))
      types.push_back(e.get());
  if (types.empty()) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
  }
  std::sort(types.begin(), types.end(),
            [](const Entry* a, const Entry* b) { return KeyLess(a->fType, b->fType); });
  for (const Entry* t : types)
    if (!proc(module, IdOf(t->fType, t->fTypeText), param)) return Stopped();
  return TRUE;
}

BOOL EnumResourceNamesW(HMODULE module, LPCWSTR type, ENUMRESNAMEPROCW proc, LONG_PTR param) {
  auto entries = EntriesOf(module);
  std::vector<const Entry*> names;
  for (const auto& e : entries)
    if (Matches(e->fType, type) && std::none_of(names.begin(), names.end(), [&](const Entry* n) {
          return KeyEqual(n->fName, e->fName);
        }))
      names.push_back(e.get());
  if (names.empty()) {
    // An entry of this type would have given at least one name, so an empty list means that the
    // type is missing.
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
  }
  std::sort(names.begin(), names.end(),
            [](const Entry* a, const Entry* b) { return KeyLess(a->fName, b->fName); });
  for (const Entry* n : names)
    if (!proc(module, type, IdOf(n->fName, n->fNameText), param)) return Stopped();
  return TRUE;
}

BOOL EnumResourceLanguagesW(HMODULE module, LPCWSTR type, LPCWSTR name, ENUMRESLANGPROCW proc,
                            LONG_PTR param) {
  std::vector<WORD> languages;
  // No duplicates need removing, as KvSetModuleResource keeps one entry for each type, name and
  // language.
  for (const auto& e : EntriesOf(module))
    if (Matches(e->fType, type) && Matches(e->fName, name)) languages.push_back(e->fLanguage);
  if (languages.empty()) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return FALSE;
  }
  std::sort(languages.begin(), languages.end());
  for (WORD language : languages)
    if (!proc(module, type, name, language, param)) return Stopped();
  return TRUE;
}

void KvSetModuleResource(std::u16string_view modulePath, const KvResourceKey& type,
                         const KvResourceKey& name, WORD language, std::vector<uint8_t> data) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> lock(t.fMutex);
  auto& list = t.fModules[Upper(modulePath)];
  auto same = std::find_if(list.begin(), list.end(), [&](const std::shared_ptr<Entry>& e) {
    return KeyEqual(e->fType, type) && KeyEqual(e->fName, name) && e->fLanguage == language;
  });
  if (same != list.end()) {
    if ((*same)->fData == data) return;
    // Drops the table's reference; the old bytes go now, or when the last snapshot that holds them
    // ends.
    list.erase(same);
  }
  list.push_back(std::make_shared<Entry>(type, name, language, std::move(data), Upper(type.fName),
                                         Upper(name.fName)));
}

// Groups the strings by block and stores each block as one resource. A block is replaced whole:
// setting id 1 and then, in a second call, id 2 in the same language leaves id 1 empty.
void KvSetModuleStrings(std::u16string_view modulePath, WORD language,
                        const std::map<UINT, std::u16string>& strings) {
  std::map<UINT, std::vector<std::u16string>> blocks;
  for (const auto& [id, text] : strings) {
    auto& block = blocks[id / 16 + 1];
    // Fills ids that were not given with empty texts, since readers count through all sixteen
    // places.
    block.resize(16);
    // The stored length has 16 bits, so a text is cut at 65535 units.
    block[id % 16] = text.substr(0, 0xFFFF);
  }
  for (const auto& [number, texts] : blocks) {
    std::vector<uint8_t> data;
    for (const auto& text : texts) {
      data.push_back(static_cast<uint8_t>(text.size()));
      data.push_back(static_cast<uint8_t>(text.size() >> 8));
      for (char16_t c : text) {
        data.push_back(static_cast<uint8_t>(c));
        data.push_back(static_cast<uint8_t>(c >> 8));
      }
    }
    KvSetModuleResource(modulePath, {kRtString, {}}, {static_cast<WORD>(number), {}}, language,
                        std::move(data));
  }
}

void KvClearModuleResources(std::u16string_view modulePath) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> lock(t.fMutex);
  t.fModules.erase(Upper(modulePath));
}

size_t KvModuleResourceBytes() { return sLiveBytes.load(); }
