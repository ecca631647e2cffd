// The face download (stored form in downloadface.h).
#include "framework/pipeline/commands/downloadface.h"

#include <cstring>

#include "framework/pipeline/chain/peripheral.h"
#include "framework/pipeline/chain/pipeio.h"
#include "framework/pipeline/text/font.h"
#include "framework/pipeline/text/textgraphic.h"

// Carries one owned font and an encoding through the command chain, until Accept hands the command
// to the peripheral's DownloadFace handler. The stream and file overrides let GCommand read or
// write its part first, then share the Save and Restore templates, so both forms have one layout.
// Save and MakeOwnCopy make the same SecureFace call on the font.
KV_DEFINE_PERSISTENT(GDownloadFace)
KV_DEFINE_ISKINDOF(GDownloadFace, GCommand)

using namespace kvpipe;

namespace {
constexpr uint32_t kVersion = 1;
}  // namespace

GDownloadFace::GDownloadFace() = default;

GDownloadFace::GDownloadFace(std::unique_ptr<GFont> font, int32_t encoding)
    : fFont(std::move(font)), fEncoding(encoding) {}

// The new command gets its own font through Copy(), so the two never share one. The device value,
// face name and face value are not carried over and start at their defaults.
GDownloadFace::GDownloadFace(const GDownloadFace& other)
    : GCommand(other),
      fFont(other.fFont ? dynamic_cast<GFont*>(other.fFont->Copy()) : nullptr),
      fEncoding(other.fEncoding) {}

GDownloadFace::~GDownloadFace() = default;

// Answers 1 for a font of kind 1 and 2 for other kinds, as well as when there is no font.
int32_t GDownloadFace::SecureCharSize() const { return fFont && fFont->GetFontKind() == 1 ? 1 : 2; }

RWspace GDownloadFace::BinaryStoreSize() const {
  // Version, font reference and encoding, in step with what Save writes after the GCommand part.
  return GCommand::BinaryStoreSize() + 4 + RWReferenceStoreSize(fFont.get()) + 4;
}

template <class Out>
void GDownloadFace::Save(Out& out) const {
  // The font download table saved beside the page must hold the face.
  if (fFont) fFont->SecureFace(SecureCharSize(), fEncoding);
  Put(out, kVersion);
  RWWriteObject(out, fFont.get());
  Put(out, fEncoding);
}

template <class In>
void GDownloadFace::Restore(In& in) {
  if (Failed(in) || GetVersion(in) != kVersion) return;
  MPersistentObject* object = nullptr;
  bool fresh = false;
  if (!ReadObjectOfKind(in, kGFontID, object, &fresh)) return;
  if (object && !fresh) {
    // The command owns its font: one read earlier belongs to its first holder.
    RWRejectObject(in);
    return;
  }
  // Font and encoding wait in locals until both are read, so a failed read of the encoding leaves
  // the command as it was. A nil reference gets through and clears fFont.
  std::unique_ptr<GFont> font(dynamic_cast<GFont*>(object));
  int32_t encoding = 0;
  if (!Get(in, encoding)) return;
  fFont = std::move(font);
  fEncoding = encoding;
}

void GDownloadFace::RestoreFromStream(RWvistream& s) {
  GCommand::RestoreFromStream(s);
  Restore(s);
}

void GDownloadFace::RestoreFromFile(RWFile& f) {
  GCommand::RestoreFromFile(f);
  Restore(f);
}

void GDownloadFace::SaveToStream(RWvostream& s) const {
  GCommand::SaveToStream(s);
  Save(s);
}

void GDownloadFace::SaveToFile(RWFile& f) const {
  GCommand::SaveToFile(f);
  Save(f);
}

bool GDownloadFace::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  auto* o = dynamic_cast<const GDownloadFace*>(other);
  if (!o || o->IsA() != IsA() || o->fEncoding != fEncoding) return false;
  // Two commands without a font are equal; one with and one without are not.
  if (!fFont || !o->fFont) return !fFont && !o->fFont;
  return fFont->IsEqualTo(o->fFont.get());
}

int32_t GDownloadFace::MakeOwnCopy() {
  if (fFont) fFont->SecureFace(SecureCharSize(), fEncoding);
  return 1;
}

uint16_t GDownloadFace::Accept(GPeripheral* peripheral) { return peripheral->DownloadFace(this); }

void GDownloadFace::SetFont(std::unique_ptr<GFont> font) {
  // Without this test the move assignment would delete the very object it has just taken in.
  if (font.get() == fFont.get()) {
    font.release();  // the same object: already held
    return;
  }
  fFont = std::move(font);
}

int32_t GDownloadFace::SetDeviceValue(int16_t value) {
  fDeviceValue = value;
  return 1;
}

int32_t GDownloadFace::GetFaceName(char* out) const {
  if (!out) return 0;
  // Copies all 129 bytes whatever the name's length, relying on the zero fill in SetFaceName for
  // the terminator.
  std::memcpy(out, fFaceName, sizeof fFaceName);
  return 1;
}

int32_t GDownloadFace::SetFaceName(const char* name) {
  if (!name) name = "";
  size_t n = 0;
  while (n < kFaceNameLength && name[n]) ++n;
  std::memcpy(fFaceName, name, n);
  // Clears the whole tail, so nothing of a longer earlier name remains. A name of 5 characters is
  // followed by 124 zeros, one of 200 is cut to 128 and followed by one.
  std::memset(fFaceName + n, 0, sizeof fFaceName - n);
  return 1;
}

int32_t GDownloadFace::SetFaceValue(int32_t value) {
  fFaceValue = value;
  return 1;
}

int32_t GDownloadFace::IsLeadByte(int32_t encoding, uint8_t byte) {
  return GTextStringGraphic::IsLeadByte(encoding, byte);
}

int32_t GDownloadFace::GetCharKind(int32_t encoding) {
  return GTextStringGraphic::GetCharKind(encoding);
}
