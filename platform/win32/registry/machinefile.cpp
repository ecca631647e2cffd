// The simulated machine's stored file.
//
// Byte grammar (all integers little-endian):
//   file  := "KVM1" u32:version(=1) key            -- the unnamed root key
//   key   := text:name u32:valueCount value* u32:keyCount key*
//   value := text:name u32:type u32:size byte[size]
//   text  := u32:units u16[units]                  -- UTF-16 code units, no NUL
// The root's keys are the predefined hives by name ("HKEY_LOCAL_MACHINE"...).
#include <cstring>

#include "platform/win32/registry/machine.h"
#include "support/lebytes.h"

namespace {

constexpr uint32_t kVersion = 1;

void PutText(std::vector<uint8_t>& out, const std::u16string& s) {
  AppendU32(out, static_cast<uint32_t>(s.size()));
  AppendUtf16(out, s);
}

// Recurses depth-first, keeping values and subkeys in stored order, so a decoded tree encodes back
// to the same bytes. It doesn't check the depth: a tree deeper than kKvMaxKeyDepth is written but
// then refused by Reader::Key.
void PutKey(std::vector<uint8_t>& out, const KvRegKey& key) {
  PutText(out, key.fName);
  AppendU32(out, static_cast<uint32_t>(key.fValues.size()));
  for (const auto& v : key.fValues) {
    PutText(out, v.fName);
    AppendU32(out, v.fType);
    AppendU32(out, static_cast<uint32_t>(v.fData.size()));
    out.insert(out.end(), v.fData.begin(), v.fData.end());
  }
  AppendU32(out, static_cast<uint32_t>(key.fSubkeys.size()));
  for (const auto& k : key.fSubkeys) PutKey(out, *k);
}

struct Reader {
  const uint8_t* fData;
  size_t fSize;
  size_t fPos = 0;

  bool U32(uint32_t* v) {
    // fPos never passes fSize, so this subtraction can't wrap, whereas fPos + 4 could.
    if (fSize - fPos < 4) return false;
    *v = LoadU32(fData + fPos);
    fPos += 4;
    return true;
  }
  bool Text(std::u16string* s) {
    uint32_t n;
    // Halves the remaining bytes instead of doubling n, which could overflow. With 5 bytes left, 5
    // / 2 = 2, so a text of 3 units is refused before anything is read.
    if (!U32(&n) || (fSize - fPos) / 2 < n) return false;
    *s = LoadUtf16(fData + fPos, n);
    fPos += 2 * static_cast<size_t>(n);
    return true;
  }
  // The root is depth 0, so a key's depth equals the number of names in its path, and
  // kKvMaxKeyDepth itself is still accepted. On failure the key stays half filled; KvDecodeMachine
  // then drops the whole tree.
  bool Key(KvRegKey* key, size_t depth) {
    if (depth > kKvMaxKeyDepth || !Text(&key->fName)) return false;
    uint32_t count;
    if (!U32(&count)) return false;
    // The count is not used to reserve memory, so a huge count in a short file just fails at the
    // first missing entry.
    for (uint32_t i = 0; i < count; ++i) {
      KvRegValue v;
      uint32_t size;
      if (!Text(&v.fName) || !U32(&v.fType) || !U32(&size) || fSize - fPos < size) return false;
      v.fData.assign(fData + fPos, fData + fPos + size);
      fPos += size;
      key->fValues.push_back(std::move(v));
    }
    if (!U32(&count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
      auto child = std::make_unique<KvRegKey>();
      if (!Key(child.get(), depth + 1)) return false;
      key->fSubkeys.push_back(std::move(child));
    }
    return true;
  }
};

}  // namespace

std::vector<uint8_t> KvEncodeMachine(const KvRegKey& root) {
  std::vector<uint8_t> out = {'K', 'V', 'M', '1'};
  AppendU32(out, kVersion);
  PutKey(out, root);
  return out;
}

std::unique_ptr<KvRegKey> KvDecodeMachine(const uint8_t* data, size_t size) {
  if (size < 8 || std::memcmp(data, "KVM1", 4) != 0) return nullptr;
  Reader r{data, size, 4};
  uint32_t version;
  if (!r.U32(&version) || version != kVersion) return nullptr;
  auto root = std::make_unique<KvRegKey>();
  // Bytes left over after the root key also make the file invalid.
  if (!r.Key(root.get(), 0) || r.fPos != size) return nullptr;
  return root;
}
