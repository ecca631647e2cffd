// File version resources of the stand-in layer, kept in the machine key
// HKEY_LOCAL_MACHINE\KvMachine\FileVersions, one binary value per file path.
#include "platform/win32/system/verinfo.h"

#include <cstring>

#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/machine.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/system/codepage.h"
#include "support/lebytes.h"

namespace {

const char16_t kVersionsKey[] = u"HKEY_LOCAL_MACHINE\\KvMachine\\FileVersions";
constexpr size_t kFixedAt = 40;  // 6 header bytes + key, padded to 4
constexpr size_t kRootSize = kFixedAt + sizeof(VS_FIXEDFILEINFO);

std::u16string NamePart(std::u16string_view path) {
  const size_t slash = path.find_last_of(u"\\/");
  return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

bool FindBlock(LPCSTR file, std::vector<uint8_t>* out) {
  if (!file || !*file) return false;
  const std::u16string path = KvFromCodePage(CP_ACP, file);
  const std::u16string name = NamePart(path);
  bool found = false;
  KvMachine::Get().Read([&](const KvRegKey& root) {
    KvRegKey* key = KvMachine::Find(root, KvSplitKeyPath(kVersionsKey));
    if (!key) return;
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
  while (at + 6 <= length) {
    const size_t child = LoadU16(block + at);
    if (child < 6 || child > length - at) return false;
    at += (child + 3) & ~size_t{3};
  }
  return true;
}

}  // namespace

DWORD GetFileVersionInfoSizeA(LPCSTR file, LPDWORD handle) {
  if (handle) *handle = 0;
  std::vector<uint8_t> block;
  // A block too short for its root holds no version.
  if (!FindBlock(file, &block) || block.size() < kRootSize) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND_VERSION);
    return 0;
  }
  return static_cast<DWORD>(block.size());
}

BOOL GetFileVersionInfoA(LPCSTR file, DWORD, DWORD size, LPVOID data) {
  std::vector<uint8_t> block;
  // The copy must hold at least the block's length field.
  if (!data || size < 2) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!FindBlock(file, &block) || block.size() < kRootSize) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND_VERSION);
    return FALSE;
  }
  const size_t n = std::min<size_t>(size, block.size());
  std::memcpy(data, block.data(), n);
  // A block that claims more than was copied is marked with what was.
  auto* out = static_cast<uint8_t*>(data);
  if (LoadU16(out) > n) StoreU16(out, static_cast<uint16_t>(n));
  return TRUE;
}

BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* value, UINT* length) {
  if (!block || !subBlock || !value || !length) return FALSE;
  const auto* bytes = static_cast<const uint8_t*>(block);
  const size_t total = LoadU16(bytes);
  if (std::strcmp(subBlock, "\\") != 0 || !WellFormed(bytes, total)) return FALSE;
  *value = const_cast<uint8_t*>(bytes + kFixedAt);
  *length = sizeof(VS_FIXEDFILEINFO);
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
  auto ms = [](const std::array<WORD, 4>& v) { return static_cast<DWORD>(v[0] << 16 | v[1]); };
  auto ls = [](const std::array<WORD, 4>& v) { return static_cast<DWORD>(v[2] << 16 | v[3]); };
  for (DWORD d :
       {VS_FFI_SIGNATURE, VS_FFI_STRUCVERSION, ms(fileVersion), ls(fileVersion), ms(productVersion),
        ls(productVersion), 0x3Fu, 0u, VOS_NT_WINDOWS32, fileType, 0u, 0u, 0u})
    AppendU32(b, d);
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

void KvMachineSetFileVersionBlock(std::u16string_view path, const std::vector<uint8_t>& block) {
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
