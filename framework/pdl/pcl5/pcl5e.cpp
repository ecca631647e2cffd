// The PCL 5 device: identity, stored form, construction, command order, the
// stream's sink and the soft-font ids (stored form in pcl5e.h).
#include "framework/pdl/pcl5/pcl5e.h"

#include "framework/object/settings/attribute.h"
#include "framework/object/settings/configuration.h"
#include "framework/pdl/pcl5/pcl5commands.h"
#include "framework/pdl/pcl5/pclpatterntable.h"
#include "framework/pipeline/chain/outputport.h"
#include "framework/pipeline/chain/settinglookup.h"
#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/graphics/shapes.h"
#include "framework/pipeline/gstate/color.h"
#include "framework/pipeline/raster/dithermatrix.h"
#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"

// Ties the device to its output: commands are expanded into the stream's buffer, the stream hands
// its bytes back to WriteBuffer, and that sends them to the port. A port failure does not stop the
// stream; it waits in the pending error until TakeError hands it out. Constructors, assignment and
// the restore methods build run-time parts such as the stream afresh, since these belong to one
// device and are not stored. Knowledge of what the printer holds, such as patterns, palette
// colours and the last polygon, is dropped on copy and on reset.
KV_DEFINE_PERSISTENT(GPcl5e)
KV_DEFINE_ISKINDOF(GPcl5e, GPdlDevice)

namespace {
// The restore methods read on only when this number matches, so a change in the stored fields
// needs a new one.
constexpr uint32_t kVersion = 1;
constexpr uint32_t kCapabilityNode = 112;
constexpr uint32_t kCapabilitySet = 136;
}  // namespace

GPcl5e::GPcl5e() : GPcl5e(nullptr) {}

// Creates no font bookkeeping and loads no device font list; for a restored device the restore
// methods do that after the base part has been read.
GPcl5e::GPcl5e(const uint32_t* key) : GPdlDevice(key) {
  NewStream();
  fPatternTable = std::make_unique<GPclPatternTable>(this);
  ReadCapabilities();
}

GPcl5e::GPcl5e(const RWWString& name, GState* initialState, GConfiguration* configuration,
               const uint32_t* key)
    : GPdlDevice(name, initialState, configuration, key, &kDefaultAddOnListKey, kDefaultAddOnKind,
                 kNoAddOns) {
  NewStream();
  fPatternTable = std::make_unique<GPclPatternTable>(this);
  NewFontBookkeeping();
  LoadDeviceFontList();
  // A virtual call in a constructor runs this class's version, so a derived device that overrides
  // it has to call its own from its own constructor.
  ReadCapabilities();
}

GPcl5e::GPcl5e(const GPcl5e& other)
    : GPdlDevice(other), XLStreamSink(), GPclFontHost(), fRotatedMedium(other.fRotatedMedium) {
  // CopyFrom resets the expander, so NewStream has to follow it to give the expander this device's
  // own stream.
  CopyFrom(other);
  NewStream();
  NewFontBookkeeping();
  LoadDeviceFontList();
  ReadCapabilities();
}

GPcl5e& GPcl5e::operator=(const GPcl5e& other) {
  // Equal devices still differ in what the comparison leaves out (the port
  // state, the page state): only a self-assignment is skipped.
  if (this == &other) return *this;
  GPdlDevice::operator=(other);
  CopyFrom(other);
  fRotatedMedium = other.fRotatedMedium;
  NewStream();
  NewFontBookkeeping();
  LoadDeviceFontList();
  ReadCapabilities();
  // The device ends up without a port, and the caller has to set one before output can go out. An
  // owned channel is deleted first, while the device still knows it.
  if (OwnsOutputChannel()) DeleteOwnedChannel();
  SetOutputChannel(nullptr, 0);
  return *this;
}

GPcl5e::~GPcl5e() = default;

void GPcl5e::CopyFrom(const GPcl5e& other) {
  fState = other.fState;
  fState.rasterPresentation = -1;
  fState.currentFont.name.clear();
  fCaps = other.fCaps;
  // The pointer may lead to the other device's fRotatedMedium, which must not be used from here.
  fCurrentMedium = nullptr;
  fLastSoftFontId = other.fLastSoftFontId;
  // A negated matrix belongs to its device: the copy gets one of its own.
  fOwnMatrix.reset(other.fOwnMatrix ? new GDitherMatrix(*other.fOwnMatrix) : nullptr);
  // With a matrix of its own the pointer must lead to the copy just made; taking the other's
  // pointer would leave it dangling once that device is gone. A matrix of the configuration is
  // shared.
  fDitherMatrix = other.fOwnMatrix ? fOwnMatrix.get() : other.fDitherMatrix;
  fExpander.Reset();
  // The patterns, the held brush colour and polygon describe what this
  // device sent; a copy starts without them.
  fPatternTable = std::make_unique<GPclPatternTable>(this);
  fBrushColour.reset();
  fLastPolygon.reset();
  fPaletteColours.clear();
  fPaletteDownloaded = false;
}

// The device is the sink of its own stream. The expander holds a plain pointer to it, so the
// pointer is set again whenever the stream is replaced, and clearing the mark lets a failure of
// the new stream be reported.
void GPcl5e::NewStream() {
  fStream = XLCreateStream(kBufferSize, this, 0);
  fExpander.output = fStream.get();
  fWriterErrorTaken = 0;
}

void GPcl5e::NewFontBookkeeping() {
  fDownloadList = std::make_unique<GPclDownloadedFontList>();
  fCharCodeMap = std::make_unique<GPclCharCodeMapper>();
}

// The 24 bytes are 4 for the version, 2 + 2 for pattern and pending error, 4 for the output flag,
// 2 + 2 for the resolutions and 4 + 4 for the colour mode and its option.
RWspace GPcl5e::BinaryStoreSize() const { return GPdlDevice::BinaryStoreSize() + 24; }

// The field order is shared with SaveToFile and both restore methods; all four must change
// together, along with BinaryStoreSize.
void GPcl5e::SaveToStream(RWvostream& s) const {
  GPdlDevice::SaveToStream(s);
  s << kVersion << fState.currentPattern << fState.pendingError << fState.outputEnabled
    << fState.xResolution << fState.yResolution << fState.colorMode << fState.colorModeOption;
}

void GPcl5e::SaveToFile(RWFile& f) const {
  GPdlDevice::SaveToFile(f);
  f.Write(kVersion);
  f.Write(fState.currentPattern);
  f.Write(fState.pendingError);
  f.Write(fState.outputEnabled);
  f.Write(fState.xResolution);
  f.Write(fState.yResolution);
  f.Write(fState.colorMode);
  f.Write(fState.colorModeOption);
}

void GPcl5e::RestoreFromStream(RWvistream& s) {
  GPdlDevice::RestoreFromStream(s);
  uint32_t version = 0;
  s >> version;
  if (!s.good() || version != kVersion) return;
  NewStream();
  NewFontBookkeeping();
  LoadDeviceFontList();
  ReadCapabilities();
  GPcl5eState in = fState;
  s >> in.currentPattern >> in.pendingError >> in.outputEnabled >> in.xResolution >>
      in.yResolution >> in.colorMode >> in.colorModeOption;
  // A truncated part leaves the fields as they were.
  if (s.good()) fState = in;
}

void GPcl5e::RestoreFromFile(RWFile& f) {
  GPdlDevice::RestoreFromFile(f);
  uint32_t version = 0;
  if (!f.Read(version) || version != kVersion) return;
  NewStream();
  NewFontBookkeeping();
  LoadDeviceFontList();
  ReadCapabilities();
  // The fields are read into a copy, and the chain stops at the first failed read, so fState never
  // holds a mix of old and new values.
  GPcl5eState in = fState;
  if (f.Read(in.currentPattern) && f.Read(in.pendingError) && f.Read(in.outputEnabled) &&
      f.Read(in.xResolution) && f.Read(in.yResolution) && f.Read(in.colorMode) &&
      f.Read(in.colorModeOption))
    fState = in;
}

// The cast turns null or an unrelated object into a false answer, and the class id check keeps a
// derived device from equalling a plain one. The pen position counts although it is not stored.
bool GPcl5e::IsEqualTo(const MPersistentObject* other) const {
  auto* o = dynamic_cast<const GPcl5e*>(other);
  return o && o->IsA() == IsA() && GPdlDevice::IsEqualTo(other) &&
         fState.currentPattern == o->fState.currentPattern &&
         fState.colorMode == o->fState.colorMode &&
         fState.colorModeOption == o->fState.colorModeOption && fState.penX == o->fState.penX &&
         fState.penY == o->fState.penY;
}

uint32_t GPcl5e::Accept(GPeripheral* visitor) { return visitor ? visitor->HandlePcl5e(this) : 0; }

// The stream, the expander, the capabilities and the soft-font counter stay as they are; the
// counter has its own ResetSoftFontIds.
void GPcl5e::ResetState() {
  GPeripheralComposite::ResetState();
  fState = GPcl5eState();
  NewFontBookkeeping();
  fRotatedMedium = GMedia();
  fCurrentMedium = nullptr;
  fDitherMatrix = nullptr;
  fOwnMatrix.reset();
  fWriterErrorTaken = 0;
  fPatternTable = std::make_unique<GPclPatternTable>(this);
  fBrushColour.reset();
  ForgetLastPolygon();
  fPaletteColours.clear();
  fPaletteDownloaded = false;
}

void GPcl5e::NotifyChanged(GPeripheral* changed) {
  RebuildConfiguration();
  ShareMergedStates();
  GPeripheral::NotifyChanged(changed);
}

void GPcl5e::ReadCapabilities() {
  GConfiguration* configuration = GetConfiguration();
  bool present = false;
  kvsettings::CapabilityBit(configuration, kCapabilityNode, kCapabilitySet, 0, &present);
  // Without the capability set the present values stay: the defaults, or those copied from another
  // device.
  if (!present) return;
  auto bit = [configuration](uint32_t n) {
    return kvsettings::CapabilityBit(configuration, kCapabilityNode, kCapabilitySet, n);
  };
  fCaps.wideCodes = bit(0);
  fCaps.rasterReset = bit(1);
  fCaps.rasterOperations = bit(2);
  fCaps.swapQuarterTurns = bit(3);
  fCaps.fullOffsets = bit(4);
  fCaps.rectangleFill = bit(8);
  fCaps.marginlessCustom = bit(9);
  fCaps.logicalPage = bit(10);
  // This bit is a prohibition, so it is inverted: set means that no duplex command may be sent.
  fCaps.duplexAllowed = !bit(11);
}

// A pending code goes out before a writer failure. With code 5 pending and the stream in error,
// three calls answer 5, kStreamFailed and 0.
uint16_t GPcl5e::TakeError() {
  uint16_t code = fState.pendingError;
  fState.pendingError = 0;
  if (code != 0) return code;
  // A failed writer (no stream, a stream in error, an expansion that did not
  // fit its array) means the output is not what the job described: it
  // reaches the job like a port failure, once.
  bool writerFailed = !fStream || fStream->fStatus != kXLNoError || fExpander.TakeFailure();
  if (writerFailed && !fWriterErrorTaken) {
    fWriterErrorTaken = 1;
    return kStreamFailed;
  }
  return 0;
}

int16_t GPcl5e::WriteBuffer(XLStream& stream, uint32_t, const uint8_t* start, uint32_t count) {
  if (count == 0) return 0;
  SendToPort(start, count, &fState.outputEnabled, &fState.pendingError, &fState.portCountKept);
  // Rewinds the buffer even after a failed send; otherwise the stream would find no room for its
  // next bytes.
  stream.fPosition = stream.fBuffer.get();
  stream.fFree = static_cast<int32_t>(stream.fSize);
  // The port's failure travels as the pending error; the stream goes on.
  return 0;
}

void GPcl5e::Flush() {
  if (fStream) XLFlushStream(*fStream);
}

void GPcl5e::WriteRawBytes(const uint8_t* data, uint32_t count) {
  // Buffered commands must reach the port before the raw bytes. The flush can itself switch the
  // output off, which is why the flag is tested after it.
  Flush();
  if (count == 0 || !fState.outputEnabled) return;
  GOutputPort* port = GetOutputChannel();
  uint32_t written = 0;
  uint16_t code = port ? port->WriteRaw(data, count, &written) : kNoPort;
  // A short write counts as a failure even when the port reports none: 60 of 100 bytes written
  // gives kStreamFailed.
  if (code == 0 && written != count) code = kStreamFailed;
  if (code != 0) {
    fState.outputEnabled = 0;
    fState.pendingError = code;
  }
}

// The counter holds the last id handed out, so after a reset to one below the first id the next
// call answers the first id itself.
int32_t GPcl5e::NextSoftFontId() { return ++fLastSoftFontId; }

void GPcl5e::ResetSoftFontIds() { fLastSoftFontId = kFirstSoftFontId - 1; }

void GPcl5e::DeleteFont(int32_t id) {
  PclDeleteFont(fExpander, id);
  if (fState.currentFont.softFontId == id) {
    fState.currentFont.name = "No Font";
    fState.currentFont.softFontId = 0;
  }
  // Forgotten whichever font was deleted, not just when it was the current one.
  fState.selectedFontId = -1;
}

// Does nothing by name; a soft font is deleted by its id through DeleteFont.
void GPcl5e::RemoveDownloadedFont(const RWWString&) {}

// Byte 27 opens a PCL escape sequence. The loop runs by length, so a zero byte inside the text
// does not end the search, and empty text answers 0.
int32_t GPcl5e::ContainsEscape(const RWCString& text) {
  for (size_t i = 0; i < text.length(); ++i)
    if (static_cast<uint8_t>(text[i]) == 27) return 1;
  return 0;
}

int32_t GPcl5e::AcceptsText(const RWCString& text) { return ContainsEscape(text); }
