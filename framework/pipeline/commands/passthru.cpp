// Pass-through and header download commands (stored forms in passthru.h).
#include "framework/pipeline/commands/passthru.h"

#include <cstring>
#include <new>

#include "framework/pipeline/chain/peripheral.h"
#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"

// Carries raw bytes, or a header number, to the PassThrough and DownloadHeader handlers of a
// peripheral. The bytes are either borrowed from the caller, with fOwnedData empty, or held in
// fOwnedData with fData pointing into it. A command starts out borrowing when built from a
// pointer; MakeOwnCopy or a restore turns it into an owner.
KV_DEFINE_PERSISTENT(GPassThroughCommand)
KV_DEFINE_PERSISTENT(GDownloadHeaderCommand)
KV_DEFINE_ISKINDOF(GPassThroughCommand, GCommand)
KV_DEFINE_ISKINDOF(GDownloadHeaderCommand, GCommand)

namespace {
constexpr uint32_t kVersion = 1;
}  // namespace

GPassThroughCommand::GPassThroughCommand() = default;

// Keeps the caller's pointer without copying, so the buffer must stay alive until MakeOwnCopy has
// succeeded or the command is done with it. Null data forces the length to 0, which keeps the save
// loops off a null pointer.
GPassThroughCommand::GPassThroughCommand(const uint8_t* data, uint16_t length,
                                         uint16_t targetDevice, const uint32_t* key)
    : GCommand(key), fData(data), fLength(data ? length : 0), fTarget(targetDevice) {}

GPassThroughCommand::GPassThroughCommand(const GPassThroughCommand& other) : GCommand(other) {
  CopyFrom(other);
}

GPassThroughCommand& GPassThroughCommand::operator=(const GPassThroughCommand& other) {
  // On self-assignment FreeData would drop the bytes before CopyFrom could read them.
  if (this != &other) {
    GCommand::operator=(other);
    FreeData();
    CopyFrom(other);
  }
  return *this;
}

GPassThroughCommand::~GPassThroughCommand() { FreeData(); }

void GPassThroughCommand::FreeData() {
  fOwnedData.reset();
  fData = nullptr;
  fLength = 0;
}

// Copies owned bytes into a new buffer but shares a borrowed pointer, so a copy of a borrower
// depends on the same caller's buffer. Expects fOwnedData to be empty on entry, which is why
// assignment calls FreeData first.
void GPassThroughCommand::CopyFrom(const GPassThroughCommand& other) {
  fTarget = other.fTarget;
  fLength = other.fLength;
  fData = other.fData;
  if (other.fOwnedData && other.fData && other.fLength) {
    fOwnedData = std::make_unique<uint8_t[]>(other.fLength);
    std::memcpy(fOwnedData.get(), other.fData, other.fLength);
    fData = fOwnedData.get();
  }
}

int32_t GPassThroughCommand::MakeOwnCopy() {
  if (fOwnedData) return 1;
  if (fLength == 0 || !fData) return 1;  // nothing borrowed
  // The non-throwing form lets a failed allocation be answered with 0, the command still borrowing
  // as before.
  std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[fLength]);
  if (!copy) return 0;
  std::memcpy(copy.get(), fData, fLength);
  fOwnedData = std::move(copy);
  fData = fOwnedData.get();
  return 1;
}

RWspace GPassThroughCommand::BinaryStoreSize() const {
  // The 8 is version (4), length (2) and target (2); 10 data bytes make 18 beyond the GCommand
  // part.
  return GCommand::BinaryStoreSize() + 8 + fLength;
}

void GPassThroughCommand::SaveToStream(RWvostream& s) const {
  GCommand::SaveToStream(s);
  s << kVersion << fLength << fTarget;
  for (uint16_t i = 0; i < fLength; ++i) s << static_cast<unsigned char>(fData[i]);
}

void GPassThroughCommand::SaveToFile(RWFile& f) const {
  GCommand::SaveToFile(f);
  f.Write(kVersion);
  f.Write(fLength);
  f.Write(fTarget);
  for (uint16_t i = 0; i < fLength; ++i) f.Write(static_cast<unsigned char>(fData[i]));
}

template <class ReadBytes>
void GPassThroughCommand::RestoreBytes(uint16_t length, ReadBytes read) {
  if (length == 0) return;
  auto buffer = std::make_unique<uint8_t[]>(length);
  // A length the input cannot supply leaves the command without bytes.
  if (!read(buffer.get(), length)) return;
  fOwnedData = std::move(buffer);
  fData = fOwnedData.get();
  fLength = length;
}

void GPassThroughCommand::RestoreFromStream(RWvistream& s) {
  GCommand::RestoreFromStream(s);
  uint32_t version = 0;
  s >> version;
  // Tested before FreeData, so another version leaves the present bytes and target in place. Past
  // this point the old bytes are gone, even if a later read fails.
  if (s.fail() || version != kVersion) return;
  FreeData();
  uint16_t length = 0, target = 0;
  s >> length >> target;
  if (s.fail()) return;
  // Set before the bytes are read, so input that ends early leaves the new target with a length of
  // 0.
  fTarget = target;
  RestoreBytes(length, [&](uint8_t* buffer, uint16_t n) {
    for (uint16_t i = 0; i < n && !s.fail(); ++i) {
      unsigned char c = 0;
      s >> c;
      buffer[i] = c;
    }
    return !s.fail();
  });
}

void GPassThroughCommand::RestoreFromFile(RWFile& f) {
  GCommand::RestoreFromFile(f);
  uint32_t version = 0;
  if (!f.Read(version) || version != kVersion) return;
  FreeData();
  uint16_t length = 0, target = 0;
  if (!f.Read(length) || !f.Read(target)) return;
  fTarget = target;
  RestoreBytes(length, [&](uint8_t* buffer, uint16_t n) {
    return f.Read(reinterpret_cast<char*>(buffer), n);
  });
}

bool GPassThroughCommand::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  auto* o = dynamic_cast<const GPassThroughCommand*>(other);
  if (!o || o->IsA() != IsA() || !GCommand::IsEqualTo(o)) return false;
  // OwnsData() has to agree as well, so equal bytes alone do not make two commands equal.
  if (fLength != o->fLength || fTarget != o->fTarget || OwnsData() != o->OwnsData()) return false;
  // Covers a shared borrowed buffer and two null pointers; after the next test memcmp has two real
  // pointers and one common length.
  if (fData == o->fData) return true;
  if (!fData || !o->fData) return false;
  return std::memcmp(fData, o->fData, fLength) == 0;
}

uint16_t GPassThroughCommand::Accept(GPeripheral* peripheral) {
  return peripheral->PassThrough(this);
}

RWspace GDownloadHeaderCommand::BinaryStoreSize() const { return GCommand::BinaryStoreSize() + 8; }

void GDownloadHeaderCommand::SaveToStream(RWvostream& s) const {
  GCommand::SaveToStream(s);
  s << kVersion << fHeader;
}

void GDownloadHeaderCommand::SaveToFile(RWFile& f) const {
  GCommand::SaveToFile(f);
  f.Write(kVersion);
  f.Write(fHeader);
}

void GDownloadHeaderCommand::RestoreFromStream(RWvistream& s) {
  GCommand::RestoreFromStream(s);
  uint32_t version = 0, header = 0;
  s >> version;
  if (s.fail() || version != kVersion) return;
  s >> header;
  // Assigned only after a good read, so a failed one keeps the earlier header.
  if (!s.fail()) fHeader = header;
}

void GDownloadHeaderCommand::RestoreFromFile(RWFile& f) {
  GCommand::RestoreFromFile(f);
  uint32_t version = 0, header = 0;
  if (!f.Read(version) || version != kVersion) return;
  if (f.Read(header)) fHeader = header;
}

bool GDownloadHeaderCommand::IsEqualTo(const MPersistentObject* other) const {
  auto* o = dynamic_cast<const GDownloadHeaderCommand*>(other);
  return o && o->IsA() == IsA() && fHeader == o->fHeader && GCommand::IsEqualTo(o);
}

uint16_t GDownloadHeaderCommand::Accept(GPeripheral* peripheral) {
  return peripheral->DownloadHeader(this);
}
