// The PCL 5 device's job and page control: document start and end, page
// start with its duplex, source, media, page size and margins, page end,
// the manual-duplex break, pass-through data and abort.
#include <optional>

#include "framework/object/paper/mediapool.h"
#include "framework/object/settings/association.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/binarydata.h"
#include "framework/object/settings/configuration.h"
#include "framework/pdl/downloadedfontlist.h"
#include "framework/pdl/pcl5/pcl5commands.h"
#include "framework/pdl/pcl5/pcl5e.h"
#include "framework/pdl/pcl5/pcl5templates.h"
#include "framework/pipeline/chain/outputport.h"
#include "framework/pipeline/chain/settinglookup.h"
#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/commands/passthru.h"
#include "framework/pipeline/job/jobstate.h"
#include "framework/pipeline/raster/dithermatrix.h"

namespace {

// Compared with IsA, so an object of a class derived from the medium is refused as well.
constexpr RWClassID kMediaClass = 1002;
// Ids from 16385 to 17383 also mean custom paper and are folded into 16384 before the page-size
// lookup. 17384, just past that range, is the id of the medium that custom offsets are measured
// against.
constexpr int16_t kCustomPaperId = 16384;
constexpr int16_t kLastCustomPaperId = 17383;
constexpr int16_t kReferenceMediumId = 17384;
constexpr uint32_t kManualDuplexPad = 200;

// A missing setting stays distinct from a stored 0, so a caller can either leave a field as it was
// or choose its own default with value_or.
std::optional<int16_t> Value(MPersistentObject* group, uint32_t key) {
  int16_t v = 0;
  if (!kvsettings::Value(group, key, v)) return std::nullopt;
  return v;
}

// Converts dots to 1/720 inch, rounding toward zero: 4800 dots at 600 per inch give 5760. A
// resolution of 0 gives 0 instead of a division by zero. The result is cut to 16 bits, the width
// the commands carry.
int16_t Decipoints(int32_t dots, uint16_t resolution) {
  return resolution ? static_cast<int16_t>(dots * 720 / resolution) : 0;
}

// The value a configuration association list gives for a 16-bit key.
MPersistentObject* MappedValue(GConfiguration* configuration, uint32_t listKey, int16_t key) {
  auto* list = dynamic_cast<MAssociationList*>(kvsettings::Find(configuration, listKey));
  if (!list) return nullptr;
  uint32_t zero = 0;
  // The list is searched with an object, so the number is wrapped in a temporary attribute that
  // lives only for this lookup.
  GValueAttribute keyObject(key, &zero);
  return list->FindValue(&keyObject);
}

// Counts quarter turns, 0 to 3, so that index * 90 gives the degrees back, as SendMedium does. An
// angle that is not a quarter turn counts as unrotated.
uint8_t OrientationIndex(int16_t degrees) {
  switch (degrees) {
    case 90:
      return 1;
    case 180:
      return 2;
    case 270:
      return 3;
    default:
      return 0;
  }
}

// A media-type name goes out as data: printable bytes only.
bool IsPlainName(const RWCString& name) {
  for (size_t i = 0; i < name.length(); ++i) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would fail
    // the test below; as unsigned values they pass as printable.
    auto b = static_cast<uint8_t>(name[i]);
    if (b < 0x20 || b == 0x7F) return false;
  }
  return true;
}

}  // namespace

// StartDocument and EndDocument both call this with the document's settings. Entries that are not
// strings are skipped.
void GPcl5e::WriteRawStrings(GState* documentGroup) {
  MPersistentObject* list = kvsettings::Child(documentGroup, 986);
  if (!list) return;
  // Commands still in the buffer go out first, so that they keep their place ahead of the strings.
  Flush();
  std::unique_ptr<GIterator> it = list->CreateIterator();
  while (it->Next()) {
    auto* text = dynamic_cast<GStringAttribute*>(it->Current());
    if (!text) continue;
    const RWCString& s = text->GetString();
    WriteRawBytes(reinterpret_cast<const uint8_t*>(s.data()), static_cast<uint32_t>(s.length()));
  }
}

// Needs the resolution in fState, so StartDocument calls it after setting that. Without a matrix
// list the device has no matrix, and StartPage then leaves out the pattern anchor.
void GPcl5e::ChooseDitherMatrix(GState* doc, int16_t colourSetting) {
  // The pointer is cleared before the copy is released, since after a document with setting 3 it
  // points at that copy.
  fDitherMatrix = nullptr;
  fOwnMatrix.reset();
  auto* list = dynamic_cast<MPersistentComposite*>(kvsettings::Find(GetConfiguration(), 330));
  if (!list) return;
  auto byte1 = static_cast<uint8_t>(Value(doc, 325).value_or(0));
  auto byte2 = static_cast<uint8_t>(Value(doc, 910).value_or(0));
  int16_t word = Value(doc, 911).value_or(0);
  // Both settings must be 1 to ask for an exact match; either one alone is not enough.
  int32_t exact = Value(doc, 1005).value_or(0) == 1 && Value(doc, 252).value_or(0) == 1 ? 1 : 0;
  GDitherMatrix* found = FindDitherMatrix(fState.xResolution, fState.yResolution, byte1, byte2,
                                          word, list->Children(), UINT32_MAX, exact);
  if (found && colourSetting == 3) {
    // The configuration's matrix is shared by every device and document:
    // the negated thresholds go into a copy of this device's own.
    fOwnMatrix = std::make_unique<GDitherMatrix>(*found);
    // Negation is modulo 256: 10 becomes 246 and 1 becomes 255, while 0 and 128 stay as they are.
    for (uint32_t r = 0; r < fOwnMatrix->GetRows(); ++r)
      for (uint32_t c = 0; c < fOwnMatrix->GetColumns(); ++c)
        fOwnMatrix->SetThreshold(r, c, static_cast<uint8_t>(-fOwnMatrix->GetThreshold(r, c)));
    found = fOwnMatrix.get();
  }
  fDitherMatrix = found;
}

uint16_t GPcl5e::StartDocument(GDocumentStart* command) {
  // A failure of the last document does not silence this one.
  fState.outputEnabled = 1;
  fState.pendingError = 0;
  // A stream that has failed keeps its status, so it is replaced here; a good one is used again.
  // The expander's leftover failure is dropped below for the same reason.
  if (!fStream || fStream->fStatus != kXLNoError) NewStream();
  fWriterErrorTaken = 0;
  fExpander.TakeFailure();
  // If the base class refuses the document, nothing has been sent yet and the settings below stay
  // untouched.
  uint16_t code = GPdlDevice::StartDocument(command);
  if (code != 0) return code;
  GState* doc = FindAttributeGroup(kDocumentGroupKey);
  fState.xResolution = fState.yResolution = 600;
  if (MPersistentObject* pair = kvsettings::Child(doc, 249)) {
    auto x = Value(pair, 323), y = Value(pair, 324);
    // The pair counts only when both halves are present; with just one, the default of 600 by 600
    // stays.
    if (x && y) {
      fState.xResolution = static_cast<uint16_t>(*x);
      fState.yResolution = static_cast<uint16_t>(*y);
    }
  }
  if (auto v = Value(doc, 277)) fState.patternScaling = *v == 1 ? 1 : 0;
  if (auto v = Value(doc, 325); v && *v == 2) fState.deviceHalftoning = 1;
  if (auto v = Value(doc, 297)) fState.documentSetting297 = *v;
  fState.duplexMode = Value(doc, 253).value_or(0);
  ChooseDitherMatrix(doc, Value(doc, 296).value_or(0));
  fState.logicalPageByTemplate = Value(doc, 442).value_or(0) == 1 ? 1 : 0;
  // The reset comes before the job settings because it returns the printer to its defaults and
  // would undo whatever was sent ahead of it.
  PclPrinterReset(fExpander, fCaps.rasterReset, fState.yResolution);
  if (auto v = Value(doc, 901)) PclJobSetting901(fExpander, *v);
  if (auto v = Value(doc, 900)) PclJobSetting900(fExpander, *v);
  if (auto v = Value(doc, 932)) fMemory.SetFlag(static_cast<uint16_t>(*v));
  // No source and no media name count as sent, so the first page sends its own. A side counter of
  // 0 tells StartPage that there is no earlier page to end on the port.
  fState.traySent = -1;
  fState.lastMediaName.clear();
  fState.sideCounter = 0;
  EnterDocumentState();
  WriteRawStrings(doc);
  return TakeError();
}

int16_t GPcl5e::ImageableOriginX() const {
  return fCurrentMedium ? fCurrentMedium->GetImageableOrigin().x : 0;
}

void GPcl5e::SendMediaType(const GMedia& medium) {
  const RWCString& name = medium.GetSecondText();
  std::string text(name.data(), name.length());
  if (text.empty()) {
    SetUpPageColour();
    return;
  }
  if (text == fState.lastMediaName) return;
  SetUpPageColour();
  // The name is remembered before the lookup, so a name that has no entry, or that is refused, is
  // not tried again on the next page.
  fState.lastMediaName = text;
  auto* types = dynamic_cast<MAssociationList*>(kvsettings::Find(GetConfiguration(), 196));
  if (!types) {
    // The name is data whose length the command announces: it goes out as
    // it stands, never expanded, and only when it holds no control byte.
    if (!IsPlainName(name)) return;
    PclMediaTypeNameHead(fExpander, static_cast<uint32_t>(name.length()));
    // The command head has announced the length, so exactly that many bytes must follow it at
    // once, in the same stream the expander writes to.
    XLWriteRawBytes(*fStream, reinterpret_cast<const uint8_t*>(name.data()), name.length());
    return;
  }
  std::unique_ptr<GIterator> it = types->CreateIterator();
  // This is a lookup in reverse: the list maps numbers to names, and the name is what is known.
  // The first equal entry wins; when none is equal, no command is sent.
  while (it->Next()) {
    auto* pair = dynamic_cast<MPersistentAssociation*>(it->Current());
    auto* key = pair ? dynamic_cast<GValueAttribute*>(pair->GetKey()) : nullptr;
    if (!key) continue;
    MPersistentObject* value = pair->GetValue();
    const RWCString* entry = nullptr;
    if (auto* s = dynamic_cast<GStringAttribute*>(value)) entry = &s->GetString();
    if (auto* s = dynamic_cast<GSelectionString*>(value)) entry = &s->GetText();
    if (entry && *entry == name) {
      PclMediaType(fExpander, key->GetValue());
      return;
    }
  }
}

// The text is checked before anything is sent, so a false return leaves the output untouched and
// the caller can send a fallback instead.
bool GPcl5e::ExpandConfigured(const RWCString& text) {
  std::string bytes(text.data(), text.length());
  if (!GPclTemplateExpander::Check(bytes.c_str())) return false;
  PclSend(fExpander, bytes.c_str());
  return true;
}

void GPcl5e::SendPageSize(const GMedia& medium, bool custom, uint8_t orientation,
                          const MPersistentObject* entry) {
  // An id already sent is not sent again. 16384 is the exception, as two custom sheets can share
  // it and still differ in size. The id compared is the medium's own, before SendMedium folds the
  // custom range.
  if (medium.GetPaperId() == fState.paperIdSent && fState.paperIdSent != kCustomPaperId) {
    if (fCaps.marginlessCustom && custom) PclSend(fExpander, kPclCustomPaperSize);
    return;
  }
  fState.paperIdSent = medium.GetPaperId();
  if (custom && !fCaps.marginlessCustom && fCaps.logicalPage) {
    GSize16 paper = medium.GetPaperSize();
    // Width and height change places for a quarter turn, so a sheet held as 6600 by 5100 at
    // orientation 1 is sent as 5100 by 6600.
    bool turned = orientation == 1 || orientation == 3;
    PclCustomPageSize(fExpander, turned ? paper.cy : paper.cx, turned ? paper.cx : paper.cy,
                      fState.xResolution, fState.yResolution);
  }
  auto* selection = dynamic_cast<const GSelectionString*>(entry);
  if (!selection || !ExpandConfigured(selection->GetText()))
    PclSend(fExpander, kPclCustomPaperSize);
  // Odd counts are front sides. A new paper size cannot go on the back of the sheet before, so in
  // duplex an even count moves on by one: a change at count 2 makes the page side 3, a front.
  if (fState.duplexMode != 0 && fState.sideCounter % 2 == 0) ++fState.sideCounter;
}

void GPcl5e::SendLogicalPage(const GMedia& medium, uint8_t orientation) {
  int16_t left = medium.GetImageableOrigin().x;
  int16_t width = medium.GetImageableSize().cx;
  auto right = static_cast<int16_t>(medium.GetPaperSize().cx - width - left);
  uint16_t xr = medium.GetXResolution(), yr = medium.GetYResolution();
  // The edge a page-size command leaves by itself: at 600 dots per inch, 150 dots in portrait and
  // 120 in landscape. When both side margins already equal it, there is nothing to move.
  auto standard = static_cast<int16_t>(orientation == 0 || orientation == 2 ? xr / 4 : xr / 5);
  if (left == standard && right == standard) return;
  // ESC&a10W and its ten data bytes, numbers most significant byte first.
  auto put16 = [](uint8_t* out, int16_t v) {
    out[0] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
    out[1] = static_cast<uint8_t>(v);
  };
  // The six command bytes fill the start and the ten data bytes follow from index 6. A width of
  // 4800 dots at 600 per inch is 5760, or 0x1680, and goes out as 16 80. The data can hold zero
  // bytes, so it is written raw and not as a template.
  uint8_t bytes[16] = {0x1B, '&', 'a', '1', '0', 'W'};
  put16(bytes + 6, Decipoints(left, xr));
  put16(bytes + 8, 0);
  bytes[10] = orientation;
  bytes[11] = 0;
  put16(bytes + 12, Decipoints(width, xr));
  put16(bytes + 14, Decipoints(medium.GetPaperSize().cy, yr));
  XLWriteRawBytes(*fStream, bytes, sizeof bytes);
}

// Returns whether the sheet is custom, and may change the caller's orientation. Without a usable
// medium or a size list it sends nothing and leaves fCurrentMedium as it was, which after EndPage
// is null.
bool GPcl5e::SendMedium(GState* page, uint8_t* orientation) {
  auto* media = dynamic_cast<GMedia*>(kvsettings::Child(page, 259));
  GConfiguration* configuration = GetConfiguration();
  auto* sizes = dynamic_cast<MAssociationList*>(kvsettings::Find(configuration, 192));
  if (!media || media->IsA() != kMediaClass || !sizes) return false;
  fCurrentMedium = media;
  int16_t id = media->GetPaperId();
  if (id > kCustomPaperId && id <= kLastCustomPaperId) id = kCustomPaperId;
  MPersistentObject* entry = MappedValue(configuration, 192, id);
  auto* selection = dynamic_cast<GSelectionString*>(entry);
  // A page-size text that is not a sound template counts as absent.
  if (selection) {
    std::string text(selection->GetText().data(), selection->GetText().length());
    if (!GPclTemplateExpander::Check(text.c_str())) selection = nullptr;
  }
  bool custom = !selection || selection->GetValue() >= kCustomPaperId;
  // For marginless custom paper, 270 degrees is sent as 90. The caller's value changes too, since
  // StartPage tests it for 1 when it sends the custom landscape command.
  if (fCaps.marginlessCustom && custom && *orientation == 3) {
    *orientation = 1;
    SetOrientation(1);
  }
  auto degrees = static_cast<int32_t>(*orientation) * 90;
  if (media->GetOrientation() != degrees) {
    // The medium belongs to the page settings, so it is turned in a copy held by the device. If
    // the job state is not a GJobState, the copy keeps its old orientation.
    fRotatedMedium = *media;
    if (auto* job = dynamic_cast<GJobState*>(fJobState))
      job->ReorientMedia(&fRotatedMedium, degrees);
    fCurrentMedium = &fRotatedMedium;
  }
  const GMedia& medium = *fCurrentMedium;
  SendMediaType(medium);
  // Counted before the page size, because SendPageSize and SendCustomMediaOffsets take front or
  // back from this number.
  ++fState.sideCounter;
  PclSend(fExpander, kPclPrintDirection0);
  SendPageSize(medium, custom, *orientation, selection);
  if (custom && !fCaps.marginlessCustom && fCaps.logicalPage) SendLogicalPage(medium, *orientation);
  if (!fCaps.marginlessCustom && !fCaps.logicalPage) {
    if (custom)
      SendCustomMediaOffsets();
    else
      PclSend(fExpander, kPclNoOffsets);
  }
  // Every position of the page counts from the printable area's corner,
  // while a page-size command starts the logical page a quarter inch (a
  // fifth in landscape) from the paper's edge: the logical page is moved
  // to the corner.
  if (!custom) SendLogicalPage(medium, *orientation);
  return custom;
}

void GPcl5e::SendRegistration(uint8_t orientation) {
  GConfiguration* configuration = GetConfiguration();
  bool present = false;
  auto bit = [configuration, &present](uint32_t n) {
    return kvsettings::CapabilityBit(configuration, 112, 136, n, &present);
  };
  // All three bits are read before the test below because the lookup also fills in present. Bit 5
  // applies to both orientations, bit 6 to landscape only and bit 7 to portrait only.
  bool b5 = bit(5), b6 = bit(6), b7 = bit(7);
  if (!present || !fCurrentMedium) return;
  bool landscape = orientation == 1 || orientation == 3;
  if ((b5 || b6) && landscape)
    PclRegistration(fExpander,
                    Decipoints(fCurrentMedium->GetRightBottomMargins().cx, fState.xResolution));
  else if ((b5 || b7) && !landscape)
    PclRegistration(fExpander,
                    Decipoints(fCurrentMedium->GetImageableOrigin().y, fState.yResolution));
}

uint16_t GPcl5e::StartPage(GPageStart* command) {
  GPdlDevice::StartPage(command);
  if (GOutputPort* port = GetOutputChannel()) {
    // A count other than 0 means that an earlier page of this document is still open on the port;
    // it is ended before the next one starts. A port failure returns before the page writes any
    // command.
    if (fState.sideCounter != 0) {
      if (uint16_t code = port->End(); code != 0) return code;
    }
    if (uint16_t code = port->Start(); code != 0) return code;
  }
  LeaveVectorMode(0, true);

  GState* saved = GetSavedState();
  GState* current = GetCurrentState();
  if (MPersistentObject* g = saved ? kvsettings::Child(saved, kGraphicsGroupKey) : nullptr;
      g && current) {
    // The page gets a deep copy of the saved graphics settings, so its changes do not reach the
    // saved ones. The group cache is cleared because it may still hold the group from before.
    current->AddChild(g->DeepCopy());
    ClearGroupCache();
  }
  GState* page = FindAttributeGroup(kPageGroupKey);
  RWClassID transformId = kGTransformAttributeID;
  if (auto* t =
          page ? dynamic_cast<GTransformAttribute*>(page->FindByClass(&transformId)) : nullptr) {
    if (GState* graphics = FindAttributeGroup(kGraphicsGroupKey)) {
      // The page's transform is copied into the graphics group and marked as changed; the original
      // stays with the page settings.
      auto* placed = t->Copy();
      placed->SetChanged(1);
      graphics->AddChild(placed);
    }
  }
  if (auto v = Value(page, 257)) fState.copies = *v;

  // The values every page starts from.
  fState.currentFont = PclCurrentFont();
  uint8_t orientation = OrientationIndex(Value(page, 265).value_or(0));
  fState.fillType = 0;
  fState.transformSet = 0;  // a transform sets the scaling of its own page only
  fState.penColor = fState.brushColor = PclColorCache();
  fState.currentPattern = 1;
  fState.penWidthSent = -1;
  fState.vectorRotationSent = -1;
  fState.textPathSent = 0;
  fState.selectedFontId = -1;
  fState.italicEmulation = fState.boldEmulation = 0;
  fState.cursorStaleX = fState.cursorStaleY = 1;
  fState.currentPalette = fState.downloadedPalette = 10;
  fState.palette1Only = 1;
  // The complement of an index from 0 to 3 lies between 252 and 255 and so never equals the new
  // one, which makes SetOrientation send it even when the page before had the same.
  fState.orientationSent = static_cast<uint8_t>(~orientation);
  SetOrientation(orientation);

  // In simplex each page is a front: after page 1 the count is 1, it becomes 2 here, and
  // SendMedium raises it to 3.
  if (fState.duplexMode == 0 && fState.sideCounter % 2 != 0) ++fState.sideCounter;
  GSettingsStore* store = fJobState;
  GValueAttribute* suppress =
      store ? kvsettings::FoundValue(store->GetConfiguration(), 245) : nullptr;
  auto duplex = Value(page, 253);
  // Duplex can be switched off at any page, but another duplex mode has to wait for an even count,
  // when the next side is a front. A nonzero setting 245 in the job's configuration holds the
  // command back.
  if (fCaps.duplexAllowed && (!suppress || suppress->GetValue() == 0) && duplex &&
      *duplex != fState.duplexMode && (*duplex == 0 || fState.sideCounter % 2 == 0)) {
    fState.duplexMode = *duplex;
    PclDuplex(fExpander, *duplex);
  }
  if (auto source = Value(page, 258); source && *source != fState.traySent) {
    fState.traySent = *source;
    auto* mapped = dynamic_cast<GValueAttribute*>(MappedValue(GetConfiguration(), 85, *source));
    // The setting's value is remembered, not the number sent for it; a source that the
    // configuration does not map goes out as 7.
    PclPaperSource(fExpander, mapped ? mapped->GetValue() : 7);
  }
  const bool custom = SendMedium(page, &orientation);
  PclSend(fExpander, kPclTopMargin0);

  const GMedia* medium = fCurrentMedium;
  // Without a matrix there is no pattern grid to anchor to.
  if (fDitherMatrix && fDitherMatrix->GetColumns() != 0) {
    // Puts the anchor on the sheet's pattern grid. With 8 columns and an origin of 150, 149 % 8 is
    // 5, so x is 3, and 150 + 3 is one past a multiple of 8. The count is signed so that an origin
    // of 0 gives 8 + 1 = 9 and does not wrap.
    int32_t c = fDitherMatrix->GetColumns();
    MoveCursor(static_cast<int16_t>(c - (ImageableOriginX() - 1) % c), 14, true, true);
    PclSend(fExpander, kPclPatternReference);
  }
  if (medium) {
    GSize16 area = medium->GetImageableSize();
    GSize16 paper = medium->GetPaperSize();
    bool marginless = fCaps.marginlessCustom && custom;
    if (fState.logicalPageByTemplate)
      PclTemplateLogicalPage(fExpander, orientation, area.cx, area.cy, medium->GetXResolution(),
                             medium->GetYResolution(), medium->GetImageableOrigin().x);
    // A marginless sheet gets a frame half an inch smaller than the paper in each direction: 5100
    // dots at 600 per inch leave 4800.
    if (marginless)
      PclPictureFrame(fExpander, paper.cx - fState.xResolution / 2,
                      paper.cy - fState.yResolution / 2, fState.xResolution, fState.yResolution);
    else
      PclPictureFrame(fExpander, area.cx, area.cy, fState.xResolution, fState.yResolution);
    if (marginless && orientation == 1) PclSend(fExpander, kPclCustomLandscape);
    // The anchor command takes the current cursor position, so the move has to come first.
    MoveCursor(0, medium->GetImageableOrigin().y, true, true);
    PclSend(fExpander, kPclPictureFrameAnchor);
    SendRegistration(orientation);
  }
  EnterPageState();
  return TakeError();
}

uint16_t GPcl5e::EndPage(GPageEnd*) {
  SetVectorMode(0);
  EnterDocumentState();
  // The count is read again from the page and defaults to 1, then goes out just ahead of the form
  // feed, as in ESC&l3X and FF for three copies.
  fState.copies = Value(FindAttributeGroup(kPageGroupKey), 257).value_or(1);
  PclEndPage(fExpander, fState.copies);
  Flush();
  fPathDepth = 0;
  fBuildingClipPath = 0;
  // The medium may belong to this page's settings, so the pointer is not kept beyond the page.
  fCurrentMedium = nullptr;
  return TakeError();
}

uint16_t GPcl5e::EndDocument(GDocumentEnd*) {
  WriteRawStrings(FindAttributeGroup(kDocumentGroupKey));
  EnterIdleState();
  // The downloaded fonts are released after the raw strings but before the flush, so whatever that
  // writes still belongs to this document.
  if (fDownloadList) fDownloadList->ReleaseAll();
  fState.currentFont = PclCurrentFont();
  Flush();
  fRasterScanOpen = 0;
  fDocumentOpen = 0;
  uint16_t result = TakeError();
  // A port is closed only by the device that owns it. If closing fails, its code replaces an
  // earlier stream error.
  if (OwnsOutputChannel() && GetOutputChannel()) {
    if (uint16_t code = GetOutputChannel()->Close(); code != 0) result = code;
  }
  return result;
}

uint16_t GPcl5e::ManualDuplexFirstHalf(GManualDuplexFirstHalf*) {
  // 200 zero bytes follow the first half, and the flush sends them on. The port's job is ended
  // only when the stream reported no error.
  const uint8_t pad[kManualDuplexPad] = {};
  XLWriteRawBytes(*fStream, pad, sizeof pad);
  Flush();
  uint16_t result = TakeError();
  if (result == 0 && GetOutputChannel()) result = GetOutputChannel()->End();
  return result;
}

uint16_t GPcl5e::AbortJob(GJobAbort* command) {
  EnterIdleState();
  // Without an open document there is nothing to send on, and the base class's abort is all that
  // remains. Otherwise the fonts are released and the buffer flushed before the job state is let
  // go.
  if (fDocumentOpen) {
    if (fDownloadList) fDownloadList->ReleaseAll();
    Flush();
    fPathDepth = 0;
    fRasterScanOpen = 0;
    fDocumentOpen = 0;
    fJobState = nullptr;
    fDownloadNameCounter = 0;
    fUseStampCounter = 0;
  }
  uint16_t shut = GPeripheral::AbortJob(command);
  uint16_t pending = TakeError();
  // A failure of the device's own stream takes priority over the code from the base class.
  return pending != 0 ? pending : shut;
}

uint16_t GPcl5e::PassThrough(GPassThroughCommand* command) {
  // Pass-through bytes are printer commands by design, for this device only.
  if (!command || command->GetTargetDevice() != kGPcl5eID) return 0;
  // Buffered commands go ahead of the raw bytes, which are written straight to the port and would
  // otherwise overtake them.
  Flush();
  GOutputPort* port = GetOutputChannel();
  if (!port) return kNoPort;
  if (!fState.outputEnabled || command->GetLength() == 0) return 0;
  uint32_t written = 0;
  uint16_t code = port->WriteRaw(command->GetData(), command->GetLength(), &written);
  // A write that reports success but takes fewer bytes than asked counts as a failed stream.
  if (code == 0 && written != command->GetLength()) code = kStreamFailed;
  return code;
}

void GPcl5e::SendCustomMediaOffsets() {
  if (!fCurrentMedium) return;
  const GMedia& m = *fCurrentMedium;
  const int32_t px = m.GetPaperSize().cx, py = m.GetPaperSize().cy;
  const int32_t ix = m.GetImageableSize().cx, iy = m.GetImageableSize().cy;
  const uint16_t xr = m.GetXResolution(), yr = m.GetYResolution();
  GSettingsStore* store = fJobState;
  GValueAttribute* j = store ? kvsettings::FoundValue(store->GetConfiguration(), 245) : nullptr;
  int32_t rotation = m.GetOrientation();
  // Exchanges the two quarter turns: 90 becomes 270 and 270 becomes 90. The search for the
  // reference medium below still uses the medium's own orientation.
  if (fCaps.swapQuarterTurns && (rotation == 90 || rotation == 270)) rotation = 360 - rotation;
  // Without a matching reference in the pool the medium is measured against itself, so the plain
  // width and length differences become 0.
  const GMedia* reference = &m;
  if (auto* pool = dynamic_cast<GMediaPool*>(kvsettings::Find(GetConfiguration(), 189)))
    if (GMedia* found = pool->FindMedium(kReferenceMediumId, m.GetOrientation(), xr, yr))
      reference = found;
  const int32_t rx = reference->GetPaperSize().cx, ry = reference->GetPaperSize().cy;
  const uint16_t rxr = reference->GetXResolution(), ryr = reference->GetYResolution();
  auto dp = [](int32_t v, uint16_t r) { return r ? v * 720 / r : 0; };
  // Sizes are in 1/720 inch. pk is the paper width with a sixth of an inch added: 5100 dots at 600
  // per inch give 6120 for pw and 6240 for pk.
  const int32_t pw = dp(px, xr), pl = dp(py, yr), pk = dp(px + xr / 6, xr);
  const int32_t rw = dp(rx, rxr), rl = dp(ry, ryr), iw = dp(ix, xr), il = dp(iy, yr);
  const bool both = j && j->GetValue() != 0 && fState.duplexMode != 0;
  const bool front = fState.sideCounter % 2 != 0;
  const bool cap4 = fCaps.fullOffsets;
  // Differences in 16 bits, halved toward zero.
  auto d16 = [](int32_t a, int32_t b) { return static_cast<int16_t>(a - b); };
  auto half = [&d16](int32_t a, int32_t b) { return static_cast<int16_t>(d16(a, b) / 2); };
  int32_t a = pw, b = il;
  int16_t c = 0, d = 0;
  // With fullOffsets, one side carries the whole difference in c and the other gets 0. Without it,
  // c is half the difference; the back repeats the front's c and d when both is set, and otherwise
  // takes c with the opposite sign.
  switch (rotation) {
    case 90:
      a = pl;
      b = iw;
      if (front) {
        c = cap4 ? d16(pl, rl) : half(pl, rl);
      } else {
        c = cap4 ? 0 : both ? half(pl, rl) : half(rl, pl);
        d = both ? 0 : d16(rw, pw);
      }
      break;
    case 180:
      if (front) {
        c = cap4 ? d16(rw, pk) : half(pk, rw);
        d = d16(pl, rl);
      } else {
        c = cap4 ? 0 : both ? half(pk, rw) : half(rw, pk);
        d = both ? d16(pl, rl) : 0;
      }
      break;
    case 270:
      a = pl;
      b = iw;
      if (front) {
        c = cap4 ? 0 : half(rl, pl);
        d = d16(pw, rw);
      } else {
        c = cap4 ? d16(pl, rl) : both ? half(rl, pl) : half(pl, rl);
        d = both ? d16(pw, rw) : 0;
      }
      break;
    default:
      if (front) {
        // With no separate reference, 5100 dots at 600 per inch make rw 6120 and pk 6240, so the
        // front gets (6120 - 6240) / 2 = -60 and the back, unless both is set, gets 60.
        c = cap4 ? 0 : half(rw, pk);
      } else {
        c = cap4 ? d16(pk, rw) : both ? half(rw, pk) : half(pk, rw);
        d = both ? 0 : d16(rl, pl);
      }
      break;
  }
  PclCustomMediaOffsets(fExpander, static_cast<uint16_t>(a), static_cast<uint16_t>(b), c, d);
}
