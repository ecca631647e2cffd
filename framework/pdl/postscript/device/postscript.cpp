// The PostScript device: identity, stored form, construction, command order,
// the byte sink, the output-mode switch and state reset (stored form in
// postscript.h).
#include "framework/pdl/postscript/device/postscript.h"

#include "framework/object/paper/mediapool.h"
#include "framework/pdl/postscript/device/pscharcodemapper.h"
#include "framework/pipeline/chain/outputport.h"
#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/commands/command.h"
#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"

// Manages the device's lifetime, stored values and coordinate space. Construction, copying,
// assignment and a restore of the known version each build a new library and new font records
// before loading the device font list, so two devices do not share buffers or download records.
// Library output comes back through Write, where a port failure is parked in fPendingError until a
// command handler hands it out. SwitchOutputMode brackets application data by converting between
// device pixels and points, and its two directions must stay exact mirrors.
KV_DEFINE_PERSISTENT(GPostScript)
KV_DEFINE_ISKINDOF(GPostScript, GPdlDevice)

namespace {
constexpr uint32_t kVersion = 1;
}  // namespace

GPostScript::GPostScript() : GPostScript(nullptr) {}

GPostScript::GPostScript(const uint32_t* key) : GPdlDevice(key) {
  NewLibrary();
  NewFontBookkeeping();
  LoadDeviceFontList();
}

GPostScript::GPostScript(const RWWString& name, GState* initialState, GConfiguration* configuration,
                         const uint32_t* key)
    : GPdlDevice(name, initialState, configuration, key, &kDefaultAddOnListKey, kDefaultAddOnKind,
                 kNoAddOns) {
  NewLibrary();
  NewFontBookkeeping();
  LoadDeviceFontList();
}

// The byte sink and font services are default-constructed rather than copied. Job state that
// CopyValues leaves out, such as the output mode and page count, starts at its member defaults.
GPostScript::GPostScript(const GPostScript& other)
    : GPdlDevice(other), GPSByteSink(), GPSFontDevice() {
  NewLibrary();
  NewFontBookkeeping();
  CopyValues(other);
  fResidentFontSetting = other.fResidentFontSetting;
  LoadDeviceFontList();
}

GPostScript& GPostScript::operator=(const GPostScript& other) {
  // Two devices with equal keys and options may still differ in their
  // resolutions, pending error and dither matrix: only self-assignment is
  // skipped.
  if (this == &other) return *this;
  GPdlDevice::operator=(other);
  NewLibrary();
  NewFontBookkeeping();
  CopyValues(other);
  // The medium belongs to a page group this device does not own, so the pointer is dropped rather
  // than carried over.
  fCurrentMedia = nullptr;
  LoadDeviceFontList();
  // An owned channel has to be deleted before the pointer is cleared, or it would be lost. The
  // assigned device ends without a channel.
  if (OwnsOutputChannel()) DeleteOwnedChannel();
  SetOutputChannel(nullptr, 0);
  return *this;
}

GPostScript::~GPostScript() = default;

// The library is bound to this device as its sink, which is why it is rebuilt and not copied.
void GPostScript::NewLibrary() { fLib = std::make_unique<GPSLib>(this); }

void GPostScript::NewFontBookkeeping() {
  fDownloadList = std::make_unique<GPSDownloadedFontList>();
  fCharCodeMap = std::make_unique<GPSCharCodeMapper>();
}

void GPostScript::CopyValues(const GPostScript& other) {
  fDocumentKind = other.fDocumentKind;
  fPendingError = other.fPendingError;
  fOutputEnabled = other.fOutputEnabled;
  fXResolution = other.fXResolution;
  fYResolution = other.fYResolution;
  fColorMode = other.fColorMode;
  fPatternOption = other.fPatternOption;
  fPreRendering = other.fPreRendering;
  fEncodingOption = other.fEncodingOption;
  fDitherMatrix = other.fDitherMatrix;
  fCurrentPoint = other.fCurrentPoint;
}

// 4 + 2 + 2 + 4 + 2 + 2 + 4 = 20. Both save methods must write the same fields in the same order
// as the restores read them.
RWspace GPostScript::BinaryStoreSize() const { return GPdlDevice::BinaryStoreSize() + 20; }

void GPostScript::SaveToStream(RWvostream& s) const {
  GPdlDevice::SaveToStream(s);
  s << kVersion << fDocumentKind << fPendingError << fOutputEnabled << fXResolution << fYResolution
    << fColorMode;
}

void GPostScript::SaveToFile(RWFile& f) const {
  GPdlDevice::SaveToFile(f);
  f.Write(kVersion);
  f.Write(fDocumentKind);
  f.Write(fPendingError);
  f.Write(fOutputEnabled);
  f.Write(fXResolution);
  f.Write(fYResolution);
  f.Write(fColorMode);
}

void GPostScript::RestoreFromStream(RWvistream& s) {
  GPdlDevice::RestoreFromStream(s);
  uint32_t version = 0;
  s >> version;
  // The base part is already restored here; on a mismatch this class's fields, library and font
  // records stay as they were.
  if (!s.good() || version != kVersion) return;
  NewLibrary();
  NewFontBookkeeping();
  LoadDeviceFontList();
  s >> fDocumentKind >> fPendingError >> fOutputEnabled >> fXResolution >> fYResolution >>
      fColorMode;
}

void GPostScript::RestoreFromFile(RWFile& f) {
  GPdlDevice::RestoreFromFile(f);
  uint32_t version = 0;
  if (!f.Read(version) || version != kVersion) return;
  NewLibrary();
  NewFontBookkeeping();
  LoadDeviceFontList();
  // The chain stops at the first failed read, and later fields are not read.
  f.Read(fDocumentKind) && f.Read(fPendingError) && f.Read(fOutputEnabled) &&
      f.Read(fXResolution) && f.Read(fYResolution) && f.Read(fColorMode);
}

bool GPostScript::IsEqualTo(const MPersistentObject* other) const {
  auto* o = dynamic_cast<const GPostScript*>(other);
  // The cast also accepts derived classes, so the class ids are compared too.
  return o && o->IsA() == IsA() && GPdlDevice::IsEqualTo(other) &&
         fDocumentKind == o->fDocumentKind && fColorMode == o->fColorMode &&
         fCurrentPoint == o->fCurrentPoint;
}

uint32_t GPostScript::Accept(GPeripheral* visitor) {
  return visitor ? visitor->HandlePostScript(this) : 0;
}

void GPostScript::ResetState() {
  GPeripheralComposite::ResetState();
  fLib->Reset();
  NewFontBookkeeping();
  fPassThroughMode = 0;
  fOutputMode = kNoOutput;
  fDefaultSpace = 0;
  fHostFlagA = 0;
  fForceBitmap = 0;
}

void GPostScript::NotifyChanged(GPeripheral* changed) {
  RebuildConfiguration();
  ShareMergedStates();
  GPeripheral::NotifyChanged(changed);
}

uint16_t GPostScript::TakePendingError() {
  uint16_t code = fPendingError;
  fPendingError = 0;
  return code;
}

// No error is returned to the library; the port's code reaches the caller through
// TakePendingError.
void GPostScript::Write(const uint8_t* bytes, uint32_t count) {
  SendToPort(bytes, count, &fOutputEnabled, &fPendingError, &fPolledCount);
}

void GPostScript::RemoveDownloadedFont(const RWWString&) {}

// Without a medium, a page of 792 points at 600 dpi gives 792 * 600 / 72 = 6600. The product is
// formed in 32 bits because 475200 would not fit in 16.
void GPostScript::PageGeometry(int16_t* originX, int16_t* originY, int16_t* height) const {
  if (fCurrentMedia) {
    *originX = fCurrentMedia->GetImageableOrigin().x;
    *originY = fCurrentMedia->GetImageableOrigin().y;
    *height = fCurrentMedia->GetPaperSize().cy;
    return;
  }
  // No medium: the page as the library sized it, in device pixels.
  *originX = 0;
  *originY = 0;
  *height = static_cast<int16_t>(static_cast<int32_t>(fLib->PageHeight()) * fYResolution / 72);
}

void GPostScript::SwitchOutputMode(int32_t mode) {
  if (mode == fOutputMode) return;
  int16_t x = 0, y = 0, height = 0;
  PageGeometry(&x, &y, &height);
  const bool changeSpace = fPassThroughMode != 2 && fDefaultSpace != 0;
  if (fOutputMode == kPassThroughData && mode == kDeviceDrawing) {
    if (fPassThroughMode != 0) fLib->BeginProcSet(0);
    // Undoes the way out in reverse order, scale first and then translation. With fHostFlagA set,
    // the GRestore below brings the space back instead.
    if (fHostFlagA == 0 && changeSpace) {
      fLib->Scale(72.0 / fXResolution, -72.0 / fYResolution);
      fLib->Translate(x, static_cast<int16_t>(y - height));
    }
    if (fHostFlagA != 0) fLib->GRestore();
  } else if (fOutputMode == kNoOutput && mode == kPassThroughData) {
    fDefaultSpace = 1;
  } else if (fOutputMode == kDeviceDrawing && mode == kPassThroughData) {
    if (fHostFlagA != 0) {
      fLib->GSave();
      fLib->InitClip();
    }
    if (changeSpace) {
      // For origin (150, 120), height 6600 and 600 dpi this translates by (-150, 6480) and scales
      // by 8.3333 and -8.3333, turning the y axis over.
      fLib->Translate(static_cast<int16_t>(-x), static_cast<int16_t>(height - y));
      fLib->Scale(fXResolution / 72.0, -(fYResolution / 72.0));
    }
    if (fPassThroughMode != 0) fLib->EndProcSet(0);
  }
  // Transitions without a branch, such as no output to drawing, write nothing and only record the
  // mode.
  fOutputMode = mode;
}
