// File version resources of the stand-in layer, kept in the machine key
// HKEY_LOCAL_MACHINE\KvMachine\FileVersions, one binary value per file path.
#include "platform/win32/system/verinfo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/machine.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/system/codepage.h"
#include "support/lebytes.h"

namespace {

// Stores version blocks in the machine registry, copies them out to callers and finds values
// inside the copies. The GetFileVersionInfo functions look a block up through FindBlock; the
// VerQueryValue functions work only on the caller's buffer, where Query checks the layout and then
// descends one key at a time with ReadNode. The KvMake functions build blocks in the same layout,
// so their padding and length rules must stay in step with those of ReadNode. The narrow functions
// convert their text and share the wide ones' lookup.
const char16_t kVersionsKey[] = u"HKEY_LOCAL_MACHINE\\KvMachine\\FileVersions";
// The key takes 15 characters and a zero, 32 bytes, so the header ends at 38 and the fixed part
// starts at 40. The smallest accepted block is therefore 92 bytes.
constexpr size_t kFixedAt = 40;  // 6 header bytes + key, padded to 4
constexpr size_t kRootSize = kFixedAt + sizeof(VS_FIXEDFILEINFO);

// The part after the last slash of either kind: "C:\dir\a.dll" gives "a.dll", and a path without a
// slash comes back whole.
std::u16string NamePart(std::u16string_view path) {
  const size_t slash = path.find_last_of(u"\\/");
  return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

bool FindBlock(const std::u16string& path, std::vector<uint8_t>* out) {
  if (path.empty()) return false;
  const std::u16string name = NamePart(path);
  bool found = false;
  KvMachine::Get().Read([&](const KvRegKey& root) {
    KvRegKey* key = KvMachine::Find(root, KvSplitKeyPath(kVersionsKey));
    if (!key) return;
    // A full pass over the complete paths comes first, so an exact match wins over an earlier
    // value that only shares the file name. The comma expression ends in void so that the lambda
    // can copy the data and return in one statement.
    for (const KvRegValue& v : key->fValues)
      if (KvNameEquals(v.fName, path)) return *out = v.fData, void(found = true);
    for (const KvRegValue& v : key->fValues)
      if (KvNameEquals(NamePart(v.fName), name)) return *out = v.fData, void(found = true);
  });
  return found;
}

// Checks a block's tree: every child lies inside its parent and the root's
// value is a signed fixed part.
bool WellFormed(const uint8_t* block, size_t length) {
  if (length < kRootSize) return false;
  if (LoadU16(block + 2) != sizeof(VS_FIXEDFILEINFO)) return false;
  if (LoadU32(block + kFixedAt) != VS_FFI_SIGNATURE) return false;
  size_t at = kRootSize;
  // Walks the root's direct children; deeper nodes are bounded by ReadNode as Query reaches them.
  // Fewer than 6 bytes left over cannot hold a header and are ignored. Refusing lengths under 6
  // also guarantees that the walk moves forward.
  while (at + 6 <= length) {
    const size_t child = LoadU16(block + at);
    if (child < 6 || child > length - at) return false;
    // A child's length leaves out the padding after it: a child of 18 bytes puts the next one 20
    // bytes on.
    at += (child + 3) & ~size_t{3};
  }
  return true;
}

std::u16string PathOf(LPCSTR file) { return file ? KvFromCodePage(CP_ACP, file) : u""; }

// Rounds up to a multiple of four: 38 becomes 40, and 40 stays.
size_t Align4(size_t at) { return (at + 3) & ~size_t{3}; }

// One node of the tree: its key, its value and where its children lie.
struct Node {
  std::u16string key;
  uint16_t type = 0;  // 1 text, 0 binary
  size_t valueAt = 0, valueBytes = 0;
  size_t childrenAt = 0, end = 0;
};

// Reads the node at `at`, which must lie inside [at, limit).
bool ReadNode(const uint8_t* block, size_t at, size_t limit, Node* node) {
  if (at + 6 > limit) return false;
  const size_t length = LoadU16(block + at);
  if (length < 6 || length > limit - at) return false;
  node->end = at + length;
  const size_t valueLength = LoadU16(block + at + 2);
  node->type = LoadU16(block + at + 4);
  node->key.clear();
  size_t p = at + 6;
  for (;; p += 2) {
    // Tested before each character is loaded, so a key without its closing zero fails at the
    // node's end.
    if (p + 2 > node->end) return false;
    const char16_t c = LoadU16(block + p);
    if (c == 0) break;
    node->key += c;
  }
  node->valueAt = Align4(p + 2);
  // A text value's length field counts characters, a binary one's counts bytes.
  node->valueBytes = node->type == 1 ? valueLength * 2 : valueLength;
  if (node->valueAt > node->end || node->valueBytes > node->end - node->valueAt) return false;
  // May round past the end of a node without children; Query's loop then finds nothing to scan.
  node->childrenAt = Align4(node->valueAt + node->valueBytes);
  return true;
}

// The value named by a path of keys ("\" is the root's fixed part), within
// a block whose tree was checked.
bool Query(const void* block, std::u16string_view path, const uint8_t** value, size_t* bytes,
           uint16_t* type) {
  const auto* b = static_cast<const uint8_t*>(block);
  const size_t total = LoadU16(b);
  if (!WellFormed(b, total)) return false;
  Node node;
  if (!ReadNode(b, 0, total, &node)) return false;
  size_t from = 0;
  // Each round resolves one key and makes the child found the new parent, so
  // "\VarFileInfo\Translation" takes two rounds. An empty path or a lone "\" leaves the root
  // selected.
  while (from < path.size()) {
    while (from < path.size() && path[from] == u'\\') ++from;
    if (from == path.size()) break;
    // The last key has no backslash after it; find then answers npos, and min turns that into the
    // path's end.
    const size_t cut = std::min(path.find(u'\\', from), path.size());
    const std::u16string_view want = path.substr(from, cut - from);
    from = cut;
    Node child;
    bool found = false;
    for (size_t at = node.childrenAt; at < node.end && !found;) {
      if (!ReadNode(b, at, node.end, &child)) return false;
      found = KvNameEquals(child.key, std::u16string(want));
      at = Align4(child.end);
    }
    if (!found) return false;
    node = child;
  }
  *value = b + node.valueAt;
  *bytes = node.valueBytes;
  *type = node.type;
  return true;
}

// Appends one node to a list of siblings. The children must be finished first, because the length
// written at the end covers them. They were laid out from offset 0 of their own buffer and land on
// a multiple of four, so their inner padding stays right.
void AppendNode(std::vector<uint8_t>& b, std::u16string_view key, uint16_t type,
                const std::vector<uint8_t>& value, const std::vector<uint8_t>& children) {
  while (b.size() % 4) b.push_back(0);
  const size_t at = b.size();
  AppendU16(b, 0);
  AppendU16(b, static_cast<uint16_t>(type == 1 ? value.size() / 2 : value.size()));
  AppendU16(b, type);
  AppendUtf16(b, key);
  AppendU16(b, 0);
  while (b.size() % 4) b.push_back(0);
  b.insert(b.end(), value.begin(), value.end());
  if (!children.empty()) {
    while (b.size() % 4) b.push_back(0);
    b.insert(b.end(), children.begin(), children.end());
  }
  // Key "A" with text "xy" takes 10 bytes for header and key, 2 of padding and 6 of value: length
  // 18, value length 3. The next sibling starts at 20.
  StoreU16(b.data() + at, static_cast<uint16_t>(b.size() - at));
}

}  // namespace

DWORD GetFileVersionInfoSizeW(LPCWSTR file, LPDWORD handle) {
  if (handle) *handle = 0;
  std::vector<uint8_t> block;
  if (!FindBlock(KvWide(file), &block) || block.size() < kRootSize) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND_VERSION);
    return 0;
  }
  return static_cast<DWORD>(block.size());
}

BOOL GetFileVersionInfoW(LPCWSTR file, DWORD, DWORD size, LPVOID data) {
  std::vector<uint8_t> block;
  // The buffer must at least hold the two-byte length field, which may be rewritten below.
  if (!data || size < 2) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!FindBlock(KvWide(file), &block) || block.size() < kRootSize) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND_VERSION);
    return FALSE;
  }
  const size_t n = std::min<size_t>(size, block.size());
  std::memcpy(data, block.data(), n);
  auto* out = static_cast<uint8_t*>(data);
  // A 92-byte block copied into 60 bytes gets 60 as its length, which WellFormed refuses as
  // shorter than the root.
  if (LoadU16(out) > n) StoreU16(out, static_cast<uint16_t>(n));
  return TRUE;
}

BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* value, UINT* length) {
  if (!block || !subBlock || !value || !length) return FALSE;
  const uint8_t* found = nullptr;
  size_t bytes = 0;
  uint16_t type = 0;
  // A node without a value, such as "\StringFileInfo" in a block built here, answers FALSE. On
  // success the pointer leads into the caller's block and lasts only as long as that buffer.
  if (!Query(block, KvWide(subBlock), &found, &bytes, &type) || bytes == 0) return FALSE;
  *value = const_cast<uint8_t*>(found);
  *length = static_cast<UINT>(type == 1 ? bytes / 2 : bytes);
  return TRUE;
}

DWORD GetFileVersionInfoSizeA(LPCSTR file, LPDWORD handle) {
  // PathOf turns a null name into an empty path, which FindBlock refuses.
  const std::u16string path = PathOf(file);
  return GetFileVersionInfoSizeW(path.c_str(), handle);
}

BOOL GetFileVersionInfoA(LPCSTR file, DWORD handle, DWORD size, LPVOID data) {
  const std::u16string path = PathOf(file);
  return GetFileVersionInfoW(path.c_str(), handle, size, data);
}

BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* value, UINT* length) {
  if (!block || !subBlock || !value || !length) return FALSE;
  const uint8_t* found = nullptr;
  size_t bytes = 0;
  uint16_t type = 0;
  // The block's texts are wide: the narrow form answers binary values only.
  if (!Query(block, KvFromCodePage(CP_ACP, subBlock), &found, &bytes, &type) || type == 1 ||
      bytes == 0)
    return FALSE;
  *value = const_cast<uint8_t*>(found);
  *length = static_cast<UINT>(bytes);
  return TRUE;
}

std::vector<uint8_t> KvMakeVersionBlock(std::array<WORD, 4> fileVersion,
                                        std::array<WORD, 4> productVersion, DWORD fileType,
                                        size_t padding) {
  std::vector<uint8_t> b;
  AppendU16(b, 0);  // length, set below
  AppendU16(b, sizeof(VS_FIXEDFILEINFO));
  AppendU16(b, 0);
  AppendUtf16(b, u"VS_VERSION_INFO");
  AppendU16(b, 0);
  while (b.size() < kFixedAt) b.push_back(0);
  // Packs two parts into one DWORD, the first in the high half: 6 and 1 give 0x00060001.
  auto ms = [](const std::array<WORD, 4>& v) { return static_cast<DWORD>(v[0] << 16 | v[1]); };
  auto ls = [](const std::array<WORD, 4>& v) { return static_cast<DWORD>(v[2] << 16 | v[3]); };
  // The order must match the fields of VS_FIXEDFILEINFO: 13 values of 4 bytes fill its 52.
  for (DWORD d :
       {VS_FFI_SIGNATURE, VS_FFI_STRUCVERSION, ms(fileVersion), ls(fileVersion), ms(productVersion),
        ls(productVersion), 0x3Fu, 0u, VOS_NT_WINDOWS32, fileType, 0u, 0u, 0u})
    AppendU32(b, d);
  // The child's header, key and zero need 14 bytes, so less padding than 16 adds nothing. Other
  // sizes are rounded down to a multiple of four: 30 gives a child of 28 and a block of 120.
  if (padding >= 16) {
    // One child block of comments: "Pad" and zero words up to the size.
    const size_t at = b.size();
    const size_t child = padding & ~size_t{3};
    AppendU16(b, static_cast<uint16_t>(child));
    AppendU16(b, 0);
    AppendU16(b, 1);
    AppendUtf16(b, u"Pad");
    AppendU16(b, 0);
    b.resize(at + child, 0);
  }
  StoreU16(b.data(), static_cast<uint16_t>(b.size()));
  return b;
}

std::vector<uint8_t> KvMakeVersionBlockWithStrings(
    std::array<WORD, 4> fileVersion, std::array<WORD, 4> productVersion, WORD language,
    WORD codePage, const std::vector<std::pair<std::u16string, std::u16string>>& strings) {
  // These 92 bytes are a multiple of four, so the children appended below start aligned.
  std::vector<uint8_t> b = KvMakeVersionBlock(fileVersion, productVersion, VFT_APP);
  std::vector<uint8_t> table;
  for (const auto& [key, text] : strings) {
    std::vector<uint8_t> value;
    AppendUtf16(value, text);
    AppendU16(value, 0);
    AppendNode(table, key, 1, value, {});
  }
  char name[9];
  std::snprintf(name, sizeof name, "%04x%04x", language, codePage);
  std::vector<uint8_t> tables;
  // Nodes are built from the inside out: strings, then their table, then StringFileInfo, with
  // VarFileInfo as its sibling.
  AppendNode(tables, KvFromUtf8(name), 1, {}, table);
  std::vector<uint8_t> files;
  AppendNode(files, u"StringFileInfo", 1, {}, tables);
  std::vector<uint8_t> translation;
  AppendU16(translation, language);
  AppendU16(translation, codePage);
  std::vector<uint8_t> vars;
  AppendNode(vars, u"Translation", 0, translation, {});
  AppendNode(files, u"VarFileInfo", 1, {}, vars);
  b.insert(b.end(), files.begin(), files.end());
  // KvMakeVersionBlock stored the length of the root alone; this one takes in the children.
  StoreU16(b.data(), static_cast<uint16_t>(b.size()));
  return b;
}

void KvMachineSetFileVersionBlock(std::u16string_view path, const std::vector<uint8_t>& block) {
  // The path becomes the value's name, which FindBlock later compares. The block is stored as
  // given, so a test can also set a malformed one.
  KvMachine::Get().Write([&](KvRegKey& root) {
    KvMachine::Create(root, KvSplitKeyPath(kVersionsKey))
        ->SetValue(path, REG_BINARY, block.data(), block.size());
    return true;
  });
}

void KvMachineSetFileVersion(std::u16string_view path, std::array<WORD, 4> fileVersion,
                             std::array<WORD, 4> productVersion, size_t padding) {
  KvMachineSetFileVersionBlock(path,
                               KvMakeVersionBlock(fileVersion, productVersion, VFT_DRV, padding));
}
