// The PCL XL device's session and pages: document start and end, page start
// with its media, duplex and colour options, page end, the manual-duplex
// break, pass-through data and abort.
#include <string>

#include "framework/object/paper/mediapool.h"
#include "framework/object/settings/association.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/configuration.h"
#include "framework/object/settings/settingkeys.h"
#include "framework/pdl/downloadedfontlist.h"
#include "framework/pdl/pclxl/saltor.h"
#include "framework/pdl/pclxl/xlencoders.h"
#include "framework/pdl/pclxl/xlenums.h"
#include "framework/pdl/pclxl/xlpage.h"
#include "framework/pipeline/chain/outputport.h"
#include "framework/pipeline/chain/settinglookup.h"
#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/commands/passthru.h"
#include "framework/pipeline/gstate/coloroption.h"
#include "framework/pipeline/gstate/tintwiseattribute.h"
#include "framework/pipeline/gstate/transform.h"
#include "framework/pipeline/job/jobstate.h"
#include "framework/pipeline/raster/dithermatrix.h"
#include "framework/pipeline/store/setstore.h"

using namespace kvkeys;

namespace {

// WritePageSetup compares the exact class id with this value, so an object of a derived class with
// its own id is not used as the page's medium.
constexpr RWClassID kMediaClass = 1002;
// Used for both axes when a resolution is incomplete, missing or zero.
constexpr uint16_t kDefaultResolution = 600;

// A 16-bit setting of a group: a value or a range attribute.
std::optional<int16_t> Setting(MPersistentObject* group, uint32_t key) {
  // A missing child and a child of another type both give no value, so callers can tell an unset
  // setting from one that is set to 0.
  MPersistentObject* child = kvsettings::Child(group, key);
  if (auto* v = dynamic_cast<GValueAttribute*>(child)) return v->GetValue();
  if (auto* r = dynamic_cast<GRangeAttribute*>(child)) return r->GetValue();
  return std::nullopt;
}

// The same reading as Setting, but from a configuration, which may be null.
std::optional<int16_t> ConfigSetting(GConfiguration* configuration, uint32_t key) {
  MPersistentObject* child = configuration ? configuration->FindByKey(&key) : nullptr;
  if (auto* v = dynamic_cast<GValueAttribute*>(child)) return v->GetValue();
  if (auto* r = dynamic_cast<GRangeAttribute*>(child)) return r->GetValue();
  return std::nullopt;
}

// Null when there is no configuration, no such key, or an object of another type under it; LookUp
// accepts that null.
MAssociationList* List(GConfiguration* configuration, uint32_t key) {
  return configuration ? dynamic_cast<MAssociationList*>(configuration->FindByKey(&key)) : nullptr;
}

// The list is searched by object, so the number is wrapped in a temporary attribute that lives
// only for this call.
MPersistentObject* LookUp(MAssociationList* list, int16_t value) {
  if (!list) return nullptr;
  uint32_t zero = 0;
  GValueAttribute keyObject(value, &zero);
  return list->FindValue(&keyObject);
}

// Copies by length, so a zero byte inside the text does not cut it short.
std::string Text(const RWCString& s) { return std::string(s.data(), s.length()); }

}  // namespace

// Sends the document group's raw strings straight to the port, bypassing the XL stream.
// StartDocument and EndDocument both call it.
void GSaltor::WriteRawStrings(GState* documentGroup) {
  MPersistentObject* list = kvsettings::Child(documentGroup, kRawDeviceData);
  if (!list) return;
  // What the XL stream still holds must reach the port first, or the raw bytes would overtake
  // operators written before them.
  Flush();
  std::unique_ptr<GIterator> it = list->CreateIterator();
  GOutputPort* port = GetOutputChannel();
  while (it->Next()) {
    auto* text = dynamic_cast<GStringAttribute*>(it->Current());
    // After one failure the health flag skips all remaining strings, so nothing is sent behind a
    // gap.
    if (!text || !fPortHealthy || !port || text->GetString().length() == 0) continue;
    uint32_t written = 0;
    uint32_t n = static_cast<uint32_t>(text->GetString().length());
    uint16_t code =
        port->WriteRaw(reinterpret_cast<const uint8_t*>(text->GetString().data()), n, &written);
    // A short write counts as a failure even when the port reports success: 7 bytes taken out of
    // 10 gives kStreamFailed.
    if (code == 0 && written != n) code = kStreamFailed;
    if (code != 0) {
      fPortHealthy = 0;
      fPendingError = code;
    }
  }
}

// Must run before ChooseDitherMatrix and the session start, which both use the resolution settled
// here.
void GSaltor::ReadDocumentSettings(GState* doc) {
  // Each setting only when present: a device restored from the printer's
  // stored configuration keeps what it was configured with.
  if (auto v = Setting(doc, kPrintColorAsGray)) fColorOutput = *v == 0 ? 1 : 0;
  if (auto v = Setting(doc, kEdgeToEdge)) fTextOffset = *v == 1 ? 1 : 0;
  if (MPersistentObject* res = kvsettings::Child(doc, kResolution)) {
    // The axes are taken only as a pair: an x of 300 without a y gives 600 by 600, not 300 by 600.
    auto x = Setting(res, kResolutionX), y = Setting(res, kResolutionY);
    fXResolution = x && y ? static_cast<uint16_t>(*x) : kDefaultResolution;
    fYResolution = x && y ? static_cast<uint16_t>(*y) : kDefaultResolution;
  }
  // A device never given a resolution prints at the default one.
  if (fXResolution == 0 || fYResolution == 0) fXResolution = fYResolution = kDefaultResolution;
  if (auto v = Setting(doc, kPatternScaling)) fPatternScaling = *v == 1 ? 1 : 0;
  if (auto v = Setting(doc, kBitDepth)) fNoDeviceHalftoning = *v == 2 ? 1 : 0;
  if (auto v = Setting(doc, kRasterMethod)) fRasterMethod = static_cast<uint16_t>(*v);
  // Unlike the settings around it, the duplex mode is not kept from before: when absent it becomes
  // 0.
  fPage.duplexMode = Setting(doc, kDuplex).value_or(0);
  // The choice comes after the plain raster method and can override the value just stored.
  if (auto v = Setting(doc, kRasterMethodChoice)) {
    fRasterMethodSetting = static_cast<uint16_t>(*v);
    GSettingsStore* store = fJobState;
    switch (*v) {
      case 1:
        // Only the presence of the setting counts here, whatever its value: present gives 0,
        // absent gives 4.
        fRasterMethod =
            ConfigSetting(store ? store->GetConfiguration() : nullptr, kUncompressedRaster) ? 0 : 4;
        break;
      case 0: {
        // Ports 1 and 2 give 512, while port 3 or no port setting gives 4. Any other port leaves
        // the method as it was.
        auto m = Setting(doc, kLocalPort);
        if (m && (*m == 1 || *m == 2)) fRasterMethod = 512;
        if (!m || *m == 3) fRasterMethod = 4;
        break;
      }
      case 2:
        fRasterMethod = 512;
        break;
      default:
        break;
    }
  }
}

// Looks for a matrix that fits the resolution, colour mode, bit depth and colour control of this
// document.
void GSaltor::ChooseDitherMatrix(GState* doc) {
  // Cleared first, so a document without a matrix list does not go on using the previous
  // document's matrix.
  fDitherMatrix = nullptr;
  uint32_t key = kDitherMatrices;
  GConfiguration* configuration = GetConfiguration();
  auto* list =
      configuration ? dynamic_cast<MPersistentComposite*>(configuration->FindByKey(&key)) : nullptr;
  if (!list) return;
  auto byte1 = static_cast<uint8_t>(Setting(doc, kColorMode).value_or(0));
  auto byte2 = static_cast<uint8_t>(Setting(doc, kBitDepth).value_or(0));
  int16_t word = Setting(doc, kColorControl).value_or(0);
  // Both settings must be 1 before the first search, with a last argument of 1, is tried.
  bool halftone =
      Setting(doc, kHalftoneMatrices).value_or(0) == 1 && Setting(doc, kEconoMode).value_or(0) == 1;
  if (halftone)
    fDitherMatrix = FindDitherMatrix(fXResolution, fYResolution, byte1, byte2, word,
                                     list->Children(), UINT32_MAX, 1);
  // Also reached when the first search finds nothing, so a document that asked for the special
  // matrix can still get an ordinary one.
  if (!fDitherMatrix)
    fDitherMatrix = FindDitherMatrix(fXResolution, fYResolution, byte1, byte2, word,
                                     list->Children(), UINT32_MAX, 0);
}

// The order matters: reset, base class start, stream header, settings, then the session, whose
// first operator needs the resolution. The base class may refuse the document, and then nothing is
// written here.
uint16_t GSaltor::StartDocument(GDocumentStart* command) {
  // Whatever the last document left behind (a failed port, a failed writer,
  // an open path), this one starts clean.
  NewStream();
  fPendingError = 0;
  fPortHealthy = 1;
  fStreamErrorTaken = 0;
  fPacingMark = 0;
  fPathDepth = 0;
  fBuildingClipPath = 0;
  fRasterScanOpen = 0;
  fTransparent = 0;
  fCurrentPoint = {0, 0};
  fCurrentMedia = nullptr;
  uint16_t code = GPdlDevice::StartDocument(command);
  if (code != 0) return code;
  WriteStreamHeader(0);
  GState* doc = FindAttributeGroup(kDocumentGroupKey);
  ReadDocumentSettings(doc);
  ChooseDitherMatrix(doc);
  XLWriteSessionStart(*fStream, fXResolution, fYResolution);
  // No earlier page's media is remembered across documents; -1 stands for no source yet.
  fPage.lastMediaSource = -1;
  fPage.lastMediaType.clear();
  if (auto v = Setting(doc, kDocumentVendorValue))
    XLWriteVendorUnique(*fStream, kXLVUDocumentStart, static_cast<uint8_t>(*v));
  if (auto v = Setting(doc, kMemoryAccountFlag)) fMemory.SetFlag(static_cast<uint16_t>(*v));
  // Zero tells StartPage that this is the first side, with no earlier one to end at the port.
  fPage.sideCounter = 0;
  // The settings have now been read and written, so the group no longer counts as changed.
  if (auto* group = dynamic_cast<GAttributeComposite*>(doc)) group->ClearChangedDeep();
  EnterDocumentState();
  // The raw strings follow the session start and precede the first page.
  WriteRawStrings(doc);
  return Done();
}

// Writes colour options from two attribute classes that hold their choices in tables indexed by
// position. Each is handled only if the page has it, and with both present the second is written
// later.
void GSaltor::WriteColorOptions(GState* page) {
  GCountedPtr configuration(GetConfiguration());
  // Turns a choice into the device's byte, using the option's own mapping under the current
  // configuration.
  auto value = [&configuration](auto option) {
    return static_cast<uint8_t>(option.MapChoice(configuration));
  };
  // A position without a choice counts as choice 0, which is then mapped like any other.
  auto choice = [](const GTintwiseAttribute* a, int32_t position, int32_t table) {
    uint8_t c = 0;
    return a->GetChoice(position, table, c) ? c : uint8_t{0};
  };
  RWClassID v1 = kGTintwiseEnhancedAttributeID, v2 = kGTintwiseEnhancedAttributeVer2ID;
  XLStream& s = *fStream;
  if (auto* a = page ? dynamic_cast<GTintwiseAttribute*>(page->FindByClass(&v1)) : nullptr) {
    XLSetNeutralAxis(s, value(GNeutralGrays(choice(a, 0, 0), nullptr)),
                     value(GNeutralGrays(choice(a, 1, 0), nullptr)),
                     value(GNeutralGrays(choice(a, 2, 0), nullptr)));
    XLSetHalftoneMethod(s, value(GHalftoneEnhanced(choice(a, 0, 1), nullptr)),
                        value(GHalftoneEnhanced(choice(a, 1, 1), nullptr)),
                        value(GHalftoneEnhanced(choice(a, 2, 1), nullptr)));
    // Edge control has a single choice, at position 3. Its byte goes to trapping as it is, and as
    // on or off to all three halftoning arguments.
    uint8_t edge = value(GEdgeControl(choice(a, 3, 2), nullptr));
    XLSetAdaptiveHalftoning(s, edge != 0, edge != 0, edge != 0);
    XLSetColorTrapping(s, edge);
    XLSetColorTreatment(s, value(GSRGBColor(choice(a, 3, 3), nullptr)));
  }
  if (auto* a = page ? dynamic_cast<GTintwiseAttribute*>(page->FindByClass(&v2)) : nullptr) {
    XLSetNeutralAxis(s, value(GNeutralGrays(choice(a, 0, 0), nullptr)),
                     value(GNeutralGrays(choice(a, 1, 0), nullptr)),
                     value(GNeutralGrays(choice(a, 2, 0), nullptr)));
    XLSetHalftoneMethod(s, value(GHalftoneEnhanced(choice(a, 0, 1), nullptr)),
                        value(GHalftoneEnhanced(choice(a, 1, 1), nullptr)),
                        value(GHalftoneEnhanced(choice(a, 2, 1), nullptr)));
    // Here colour treatment has a choice for each of positions 0 to 2, where the first class has
    // one choice at position 3 for everything.
    XLSetColorTreatment(s, value(GSRGBExtension(choice(a, 0, 3), nullptr)),
                        value(GSRGBExtension(choice(a, 1, 3), nullptr)),
                        value(GSRGBExtension(choice(a, 2, 3), nullptr)));
    uint8_t edge = value(GEdgeControl(choice(a, 3, 2), nullptr));
    XLSetAdaptiveHalftoning(s, edge != 0);
    XLSetColorTrapping(s, edge);
  }
}

// Gathers everything BeginPage needs before writing, because its attributes must precede the
// operator in the stream. Settings the page lacks stay unset in the setup.
void GSaltor::WritePageSetup(GState* page) {
  GConfiguration* configuration = GetConfiguration();
  XLPageSetup setup;
  if (auto v = Setting(page, kOrientation)) setup.orientationDegrees = *v;
  GSettingsStore* store = fJobState;
  auto suppress = ConfigSetting(store ? store->GetConfiguration() : nullptr, kManualDuplex);
  // Duplex is allowed when manual duplex is missing or 0; any other value rules it out.
  setup.duplexAllowed = !suppress || *suppress == 0;
  setup.duplex = Setting(page, kDuplex);
  setup.mediaSource = Setting(page, kMediaSource);
  if (setup.mediaSource) {
    auto* mapped = dynamic_cast<GValueAttribute*>(
        LookUp(List(configuration, kTrayAssociations), *setup.mediaSource));
    // A source the tray list does not know is still passed on, with the byte 0.
    setup.mediaSourceByte = mapped ? static_cast<uint8_t>(mapped->GetValue()) : 0;
  }
  auto* media = dynamic_cast<GMedia*>(kvsettings::Child(page, kMedium));
  MAssociationList* sizes = List(configuration, kPaperNames);
  // Without a medium of the exact class, or without a size list, the setup carries no media and
  // fCurrentMedia is left alone.
  if (media && media->IsA() == kMediaClass && sizes) {
    fCurrentMedia = media;
    XLPageMedia m;
    m.mediaType = Text(media->GetSecondText());
    m.paperId = static_cast<uint16_t>(media->GetPaperId());
    // The list is keyed by a value derived from the paper id, not by the id itself.
    auto key = static_cast<int16_t>(XLPaperKey(m.paperId));
    MPersistentObject* entry = LookUp(sizes, key);
    // With no entry for the paper the name stays empty, and the dimensions and resolution below
    // are still filled in.
    if (auto* name = dynamic_cast<GStringAttribute*>(entry))
      m.mediaSizeName = Text(name->GetString());
    m.paperWidth = media->GetPaperSize().cx;
    m.paperHeight = media->GetPaperSize().cy;
    m.xResolution = media->GetXResolution();
    m.yResolution = media->GetYResolution();
    setup.media = m;
  }
  XLWriteBeginPage(*fStream, fPage, setup);
}

// Prepares the port and the graphics state first, then writes the page start. A port error returns
// before any operator of this page is written.
uint16_t GSaltor::StartPage(GPageStart* command) {
  GPdlDevice::StartPage(command);
  if (GOutputPort* port = GetOutputChannel()) {
    // From the second side on, the port's previous page is ended before a new one starts.
    if (fPage.sideCounter != 0) {
      if (uint16_t code = port->End(); code != 0) return code;
    }
    if (uint16_t code = port->Start(); code != 0) return code;
  }
  uint32_t graphicsKey = kGraphicsGroupKey;
  GState* saved = GetSavedState();
  GState* current = GetCurrentState();
  // The page works on a deep copy of the saved graphics group, so its changes do not reach the
  // saved state. The group cache is cleared after the copy is added, so that the lookups below can
  // find it.
  if (MPersistentObject* g = saved ? kvsettings::Child(saved, graphicsKey) : nullptr;
      g && current) {
    current->AddChild(g->DeepCopy());
    ClearGroupCache();
  }
  GState* page = FindAttributeGroup(kPageGroupKey);
  RWClassID transformId = kGTransformAttributeID;
  // A transform set on the page is copied into the graphics group and marked as changed, so it
  // counts as not yet sent.
  if (auto* t =
          page ? dynamic_cast<GTransformAttribute*>(page->FindByClass(&transformId)) : nullptr) {
    if (GState* graphics = FindAttributeGroup(kGraphicsGroupKey)) {
      graphics->AddChild(t->Copy());
      if (auto* placed = dynamic_cast<GAttribute*>(graphics->FindByClass(&transformId)))
        placed->SetChanged(1);
    }
  }
  // Text state does not carry over from one page to the next.
  fText = XLTextState();
  // A matrix with flag 0 is only named to the printer by a vendor operator, ahead of BeginPage.
  // One with a nonzero flag has its thresholds sent further down, after BeginPage.
  if (fDitherMatrix && fDitherMatrix->GetFlag() == 0 && fDitherMatrix->GetKeyByte1() == 2 &&
      fDitherMatrix->GetXResolution() == 600) {
    if (fDitherMatrix->GetKeyByte2() == 18)
      XLWriteVendorUnique(*fStream, kXLVUDither18, std::nullopt);
    if (fDitherMatrix->GetKeyByte2() == 22)
      XLWriteVendorUnique(*fStream, kXLVUDither22, std::nullopt);
  }
  WritePageSetup(page);
  WriteColorOptions(page);
  if (fDitherMatrix && fDitherMatrix->GetFlag() != 0 && fDitherMatrix->HasThresholds()) {
    // One byte per cell: 16 columns by 16 rows take 256 bytes. The cast makes the product a
    // size_t.
    std::vector<uint8_t> bytes(static_cast<size_t>(fDitherMatrix->GetColumns()) *
                               fDitherMatrix->GetRows());
    fDitherMatrix->CopyThresholds(bytes.data(), fDitherMatrix->GetColumns(),
                                  fDitherMatrix->GetRows());
    XLWriteDitherMatrix(*fStream, fDitherMatrix->GetColumns(), fDitherMatrix->GetRows(),
                        bytes.data());
  }
  XLSetClipMode(*fStream, kXLNonZeroWinding);
  // Cleared only after the page setup and colour options have been written from this group.
  if (auto* group = dynamic_cast<GAttributeComposite*>(page)) group->ClearChangedDeep();
  EnterPageState();
  return Done();
}

uint16_t GSaltor::EndPage(GPageEnd*) {
  EnterDocumentState();
  // One copy is the value kept if the page group does not supply another.
  int16_t copies = 1;
  GetPageCopies(FindAttributeGroup(kPageGroupKey), &copies);
  XLEndPage(*fStream, static_cast<uint16_t>(copies));
  Flush();
  // A path left open on this page must not affect the next one.
  fPathDepth = 0;
  fBuildingClipPath = 0;
  // The medium was found in this page's group, so the pointer is not kept beyond the page.
  fCurrentMedia = nullptr;
  return Done();
}

uint16_t GSaltor::EndDocument(GDocumentEnd*) {
  GState* doc = FindAttributeGroup(kDocumentGroupKey);
  // Sent while the session is still open, just as at the document start.
  WriteRawStrings(doc);
  EnterIdleState();
  // The downloads are released before the session end is written.
  if (fDownloadList) fDownloadList->ReleaseAll();
  XLWriteSessionEnd(*fStream);
  fText = XLTextState();
  Flush();
  fDocumentOpen = 0;
  // Taken after the flush, so an error from that last write is included.
  uint16_t result = TakePendingError();
  // Only a port the device owns is closed, and it is closed even after an earlier error. A failure
  // to close replaces that error in the result.
  if (OwnsOutputChannel() && GetOutputChannel()) {
    if (uint16_t code = GetOutputChannel()->Close(); code != 0) result = code;
  }
  return result;
}

// Writes the break and ends the port's current part, leaving the document open for the second
// half. The port is not ended if an error is pending, and that error is returned instead.
uint16_t GSaltor::ManualDuplexFirstHalf(GManualDuplexFirstHalf*) {
  XLWriteManualDuplexBreak(*fStream);
  Flush();
  uint16_t result = TakePendingError();
  if (result == 0 && GetOutputChannel()) result = GetOutputChannel()->End();
  return result;
}

uint16_t GSaltor::PassThrough(GPassThroughCommand* command) {
  // Data meant for another device is ignored without an error.
  if (!command || command->GetTargetDevice() != kGSaltorID) return 0;
  // Operators already buffered go out ahead of the passed-through bytes.
  Flush();
  XLPassThrough(*fStream, command->GetData(), command->GetLength());
  return 0;
}

uint16_t GSaltor::AbortJob(GJobAbort* command) {
  EnterIdleState();
  // With a document open, the session is still ended properly, so the printer is not left inside a
  // half-finished one. The path, scan and counter state is reset with it.
  if (fDocumentOpen) {
    if (fDownloadList) fDownloadList->ReleaseAll();
    XLWriteSessionEnd(*fStream);
    Flush();
    fPathDepth = 0;
    fDocumentOpen = 0;
    fRasterScanOpen = 0;
    fBuildingClipPath = 0;
    fDownloadNameCounter = 0;
    fUseStampCounter = 0;
  }
  // The base class abort runs whether or not a document was open.
  uint16_t shut = GPeripheral::AbortJob(command);
  uint16_t pending = TakePendingError();
  // A pending stream error takes precedence over the base class result.
  return pending != 0 ? pending : shut;
}
