// The PostScript device's document and pages: document start with its
// settings, page start with its media and page-device keys, page and
// document end, abort, pass-through data and header downloads.
#include <iconv.h>

#include <optional>
#include <string>

#include "framework/object/os/unicode.h"
#include "framework/object/paper/mediapool.h"
#include "framework/object/settings/association.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/configuration.h"
#include "framework/object/settings/settingkeys.h"
#include "framework/pdl/postscript/device/postscript.h"
#include "framework/pdl/postscript/psfontprocsets.h"
#include "framework/pipeline/chain/outputport.h"
#include "framework/pipeline/chain/settinglookup.h"
#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/commands/passthru.h"
#include "framework/pipeline/gstate/tintwiseattribute.h"
#include "framework/pipeline/gstate/transform.h"
#include "framework/pipeline/job/jobstate.h"
#include "framework/pipeline/raster/dithermatrix.h"

using namespace kvkeys;

namespace {

// SelectMedium compares the object's own class number with this one, so a class derived from
// GMedia with another number is passed over.
constexpr RWClassID kMediaClass = 1002;
constexpr uint32_t kHostFlagA = 1u << 0;
constexpr uint32_t kForceBitmapFlag = 1u << 30;
// StartPage folds paper ids above this value, up to and including the end value, into this one
// before it looks the paper up. An id of 0x4005 is looked up as 0x4000, while 0x43E8 keeps its own
// number.
constexpr uint16_t kPaperFamily = 0x4000;
constexpr uint16_t kPaperFamilyEnd = 0x43E7;
constexpr uint32_t kProcSetDownloadHeader = 19;

// A 16-bit setting of a group: a value or a range attribute.
std::optional<int16_t> Setting(MPersistentObject* group, uint32_t key) {
  // An absent setting and one of another type both give nullopt, so a caller can tell "not set"
  // from a stored 0 and choose its own default.
  MPersistentObject* child = kvsettings::Child(group, key);
  if (auto* v = dynamic_cast<GValueAttribute*>(child)) return v->GetValue();
  if (auto* r = dynamic_cast<GRangeAttribute*>(child)) return r->GetValue();
  return std::nullopt;
}

MPersistentObject* LookUp(GConfiguration* configuration, uint32_t listKey, int16_t value) {
  // Null is returned when there is no configuration, when the key is absent or when it holds
  // something other than an association list. Callers cast the result, and a dynamic_cast of null
  // is null again, so one check at their end is enough.
  auto* list =
      configuration ? dynamic_cast<MAssociationList*>(configuration->FindByKey(&listKey)) : nullptr;
  if (!list) return nullptr;
  uint32_t zero = 0;
  GValueAttribute keyObject(value, &zero);
  return list->FindValue(&keyObject);
}

std::string LookUpText(GConfiguration* configuration, uint32_t listKey, int16_t value) {
  auto* s = dynamic_cast<GStringAttribute*>(LookUp(configuration, listKey, value));
  // A missing entry or one that is not a string gives an empty text. The length is passed
  // explicitly, so the text need not end at a zero byte.
  return s ? std::string(s->GetString().data(), s->GetString().length()) : std::string();
}

// The document name in the job's code page; what the page lacks becomes
// "?". The library makes the result a safe DSC title.
std::string InCodePage(const RWWString& name, uint32_t codePage) {
  std::string charset = "CP" + std::to_string(codePage);
  // Code page 0, or one that iconv does not know, gives the invalid descriptor and so the plain
  // narrow conversion below. A page of 1252 asks for "CP1252".
  iconv_t cd = codePage ? iconv_open(charset.c_str(), "UTF-16LE") : reinterpret_cast<iconv_t>(-1);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    RWCString narrow;
    ToNarrowString(name, narrow);
    return std::string(narrow.data(), narrow.length());
  }
  std::string out;
  for (size_t i = 0; i < name.length(); ++i) {
    char16_t unit = name[i];
    // The low byte goes first whatever the machine's own byte order, to match the UTF-16LE named
    // in iconv_open.
    char in[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    char bytes[8];
    char* src = in;
    char* dst = bytes;
    size_t left = 2, room = sizeof bytes;
    // This resets the converter, so that nothing left from a failed unit affects the next one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // A conversion can also succeed without producing a byte; that counts as a failure too, so the
    // character does not vanish from the title.
    if (iconv(cd, &src, &left, &dst, &room) == static_cast<size_t>(-1) || dst == bytes)
      out += '?';
    else
      out.append(bytes, static_cast<size_t>(dst - bytes));
  }
  iconv_close(cd);
  return out;
}

}  // namespace

// Reads the document's settings into the library and into the device's own fields. The
// pass-through mode comes first, because later steps depend on it, and the negative setting has to
// stay after colour, ink set and spot colour, because it replaces them.
void GPostScript::ReadDocumentSettings(GState* doc, GDocumentStart* command) {
  GConfiguration* configuration = GetConfiguration();
  GJobState* job = command ? command->GetJobState() : nullptr;
  if (job) {
    fHostFlagA = (job->GetFlags() & kHostFlagA) ? 1 : 0;
    fForceBitmap = (job->GetFlags() & kForceBitmapFlag) ? 1 : 0;
  }
  fPassThroughMode = Setting(doc, kJobValue).value_or(0);
  if (fPassThroughMode == 0) {
    if (command)
      fLib->SetDocumentTitle(InCodePage(command->GetDocumentName(), job ? job->GetCodePage() : 0));
    fLib->SetDeferredMediaSelection(1);
  }
  if (auto v = Setting(doc, kErrorHandler)) fLib->SetErrorHandler(*v == 1);
  // The setting is inverted: 0 means colour. The library's colour model and fColorMode must change
  // together, as the paints choose between RGB and grey words by fColorMode.
  if (auto v = Setting(doc, kPrintColorAsGray)) {
    fLib->SetColorModel(*v == 0 ? 1 : 0);
    fColorMode = *v == 0 ? 1 : 0;
  }
  if (auto v = Setting(doc, kInkSet))
    fLib->SetSetupText1(LookUpText(configuration, kInkSetTexts, *v));
  if (auto v = Setting(doc, kSpotColorMatching))
    fLib->SetSetupText2(LookUpText(configuration, kSpotColorTexts, *v));
  if (auto v = Setting(doc, kMirror)) fLib->SetMirror(*v == 1);
  if (auto v = Setting(doc, kNegative)) {
    // A negative is made in grey, so this overrides the colour model and both setup texts chosen
    // above. Moved further up, it would be undone by the settings that follow it now.
    if (*v == 1) {
      fLib->SetNegative(true);
      fLib->SetSetupText1("<< /CMYKInkSet 0 >> setpagedevice\r\n");
      fLib->SetSetupText2("<< /SpotColorMatching false >> setpagedevice\r\n");
      fLib->SetColorModel(0);
      fColorMode = 0;
    } else {
      fLib->SetNegative(false);
    }
  }
  // Also inverted: a stored 0 asks for binary data, and pass-through mode turns it off whatever
  // the setting says.
  if (auto v = Setting(doc, kBinaryData)) fLib->SetBinary(*v == 0 && fPassThroughMode == 0);
  if (auto v = Setting(doc, kAscii85)) fLib->SetASCII85(*v == 1);
  if (auto v = Setting(doc, kColorRendering)) {
    if (*v == 1) {
      fLib->SetColorRendering(0);
    } else {
      // Screen frequency and angle are read only in this branch; with the value 1 they are left
      // alone.
      fLib->SetColorRendering(1);
      if (auto f = Setting(doc, kScreenFrequency))
        fLib->SetScreenFrequency(static_cast<uint16_t>(*f));
      if (auto a = Setting(doc, kScreenAngle)) fLib->SetScreenAngle(static_cast<uint16_t>(*a));
    }
  }
  // An absent setting counts as 0: the fonts then go as the configuration's
  // font format says.
  int16_t format = Setting(doc, kTrueTypeChoice).value_or(0);
  GSettingsStore* store = job;
  // The forced bitmap flag outranks the setting. After it, 2 is taken as it is, and 0 gives 8 if
  // the job option is 0 or there is no job. Every other combination gives 1, for example format 0
  // with a job option of 3.
  if (fForceBitmap)
    fTrueTypeDownload = 1;
  else if (format == 2)
    fTrueTypeDownload = 2;
  else if (format == 0 && (store ? store->GetJobOption() : 0) == 0)
    fTrueTypeDownload = 8;
  else
    fTrueTypeDownload = 1;
  if (auto v = Setting(doc, kPostScriptOutput)) fResidentFontSetting = *v;
  // The defaults of 600 stand unless both axes are given; a resolution with one axis is ignored as
  // a whole. The values are used later to turn paper sizes into points and to choose the dither
  // matrix.
  fXResolution = 600;
  fYResolution = 600;
  if (MPersistentObject* res = kvsettings::Child(doc, kResolution)) {
    auto x = Setting(res, kResolutionX), y = Setting(res, kResolutionY);
    if (x && y) {
      fXResolution = static_cast<uint16_t>(*x);
      fYResolution = static_cast<uint16_t>(*y);
    }
  }
  fLib->SetResolution(static_cast<int16_t>(fXResolution), static_cast<int16_t>(fYResolution));
  if (auto v = Setting(doc, kBitDepth)) {
    fPreRendering = *v == 2 ? 1 : 0;
    fLib->SetPreRenderingEnhance(*v == 2 ? 2 : 1);
  }
  fLib->SetEconoMode(Setting(doc, kEconoMode).value_or(0));
  fLib->SetDuplex(Setting(doc, kDuplex).value_or(0));
  if (auto v = Setting(doc, kOutputBin)) {
    auto* selected =
        dynamic_cast<GValueAttribute*>(kvsettings::Find(GetCurrentState(), kTrayInstalled));
    // The bin is paired with the tray value from the current state. If that value is missing, the
    // fixed pair 1, 2 is used and the bin setting itself is not passed on.
    if (selected)
      fLib->SetMediaPair(*v, selected->GetValue());
    else
      fLib->SetMediaPair(1, 2);
  }
  fLib->SetPostRenderingEnhance(Setting(doc, kRetChoice).value_or(4));
  // Copies that a page filter makes itself (setting 1123 = 1, as for the
  // PJL header) are not asked of the printer again.
  int16_t copies = Setting(doc, kCopiesSuppressed).value_or(0) == 1
                       ? 1
                       : Setting(doc, kDocumentCopies).value_or(1);
  fLib->SetNumCopies(copies);
  // Collating has a meaning only for more than one copy, so it follows from the count and not from
  // a setting.
  fLib->SetCollate(copies > 1 ? 1 : 0);
  if (auto v = Setting(doc, kPatternScaling)) fPatternOption = *v == 1 ? 1 : 0;
  // The same setting is read a second time for the device's own flag: here any value but 0 counts,
  // while the library call above wants exactly 1.
  if (auto v = Setting(doc, kAscii85)) fEncodingOption = *v != 0 ? 1 : 0;
  if (job && job->GetDuplexFlip()) fLib->SetFlipTumble();
}

// Picks the matrix whose horizontal resolution equals the document's. If none does, the last
// matrix seen remains: at 600, a list of 300 and 1200 gives the one for 1200. It relies on
// fXResolution, so the settings must be read first.
void GPostScript::ChooseDitherMatrix() {
  fDitherMatrix = nullptr;
  uint32_t key = kDitherMatrices;
  GConfiguration* configuration = GetConfiguration();
  auto* list =
      configuration ? dynamic_cast<MPersistentComposite*>(configuration->FindByKey(&key)) : nullptr;
  // An empty list means no halftoning at all.
  if (!list) return;
  GCountedPtrVector children(list->Children());
  for (size_t i = 0; i < children.Entries(); ++i) {
    auto* m = dynamic_cast<GDitherMatrix*>(children.Data()[i].Get());
    if (!m) continue;
    fDitherMatrix = m;
    if (m->GetXResolution() == fXResolution) return;
  }
}

uint16_t GPostScript::StartDocument(GDocumentStart* command) {
  // Whatever the last document left behind (a failed port, an open path),
  // this one starts clean.
  fPendingError = 0;
  fOutputEnabled = 1;
  fPolledCount = 0;
  fPathDepth = 0;
  fBuildingClipPath = 0;
  fRasterScanOpen = 0;
  fCurrentMedia = nullptr;
  fLib->Reset();
  // A failure in the base class ends the start here, before any setting has been read.
  uint16_t code = GPdlDevice::StartDocument(command);
  if (code != 0) return code;
  GState* doc = FindAttributeGroup(kDocumentGroupKey);
  ReadDocumentSettings(doc, command);
  ChooseDitherMatrix();
  // Source and media name are forgotten so that the first page's values are compared with nothing
  // from the former document and are sent again.
  fLastPaperSource = -1;
  fLastMediaName.clear();
  fCurrentEncoding = 0;
  fRecordPrepared = 0;
  fSentMappings.reset();
  // The document header is not written here. It waits for the first StartPage, when the media,
  // orientation and setup texts are known as well.
  fFirstPagePending = 1;
  // The settings were just taken over as a group, so their marks are cleared before the document
  // state is entered.
  if (auto* group = dynamic_cast<GAttributeComposite*>(doc)) group->ClearChangedDeep();
  EnterDocumentState();
  return Done();
}

void GPostScript::SelectPaperSource(GState* page) {
  auto source = Setting(page, kMediaSource);
  if (!source || *source == fLastPaperSource) return;
  // Remembered before the lookup, so a source without an entry is not looked up again on each
  // following page.
  fLastPaperSource = *source;
  auto* entry =
      dynamic_cast<GValueAttribute*>(LookUp(GetConfiguration(), kTrayAssociations, *source));
  if (!entry) return;
  // The entry is read as a signed byte, so a stored 253 counts as -3. Positions -1 and -2 leave
  // the library's choice alone; -3 means manual feed and is sent as position 3.
  auto position = static_cast<int8_t>(entry->GetValue());
  if (position == -1 || position == -2) return;
  bool manual = position == -3;
  fLib->SetManualFeed(manual ? 1 : 0);
  fLib->SetMediaPosition(manual ? 3 : position);
}

void GPostScript::SelectMedium(GState* page, GState* doc) {
  // The page's own medium goes before the document's. If neither is usable, fCurrentMedia stays as
  // it is, which is null after a document start or a page end, and the default page size remains.
  auto* medium = dynamic_cast<GMedia*>(kvsettings::Child(page, kMedium));
  if (!medium) medium = dynamic_cast<GMedia*>(kvsettings::Child(doc, kMedium));
  if (!medium || medium->IsA() != kMediaClass) return;
  fCurrentMedia = medium;
  auto points = [](int32_t pixels, uint16_t dpi) {
    // Device pixels become points of 1/72 inch, rounded to the nearest: 4961 pixels at 600 dpi are
    // 595.32 and give 595. A resolution of 0 gives 0 and avoids the division.
    return static_cast<int16_t>(dpi ? static_cast<int32_t>(pixels * 72.0 / dpi + 0.5) : 0);
  };
  fLib->SetPageSize(points(medium->GetPaperSize().cx, fXResolution),
                    points(medium->GetPaperSize().cy, fYResolution));
  std::string name(medium->GetSecondText().data(), medium->GetSecondText().length());
  if (!name.empty() && name != fLastMediaName) {
    // The type is sent only when the name changes. In pass-through mode it is remembered but not
    // sent.
    if (fPassThroughMode == 0) fLib->SetMediaType(name);
    fLastMediaName = name;
  }
}

void GPostScript::SetPageSetupTexts(GState* doc) {
  auto* table = dynamic_cast<GTintwiseAttribute*>(kvsettings::Child(doc, kTintwise));
  if (!table) return;
  auto when = Setting(doc, kColorOption);
  // Option 10 uses the alternate table for the first page only, option 9 for the pages after it.
  // StartPage must therefore call this before it clears fFirstPagePending.
  if (when && ((*when == 10 && fFirstPagePending) || (*when == 9 && !fFirstPagePending))) {
    if (auto* other =
            dynamic_cast<GTintwiseAttribute*>(kvsettings::Child(doc, kAlternateColorTable)))
      table = other;
  }
  GConfiguration* configuration = GetConfiguration();
  std::string texts[6];
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 2; ++column) {
      uint8_t code = 0;
      table->GetChoice(row, column, code);
      // Rows of two are laid out one after the other, so row 2, column 1 goes to index 5. The
      // column also decides which of the two lists the code is looked up in.
      texts[row * 2 + column] =
          LookUpText(configuration, column == 0 ? kSetupTextsFirst : kSetupTextsSecond, code);
    }
  }
  fLib->SetPageSetupTexts(texts);
}

uint16_t GPostScript::StartPage(GPageStart* command) {
  // The base class starts the page first; if it or the port fails, nothing of the page has been
  // written yet.
  if (uint16_t code = GPdlDevice::StartPage(command); code != 0) return code;
  if (GOutputPort* port = GetOutputChannel()) {
    // The page count runs on across documents: a second document's first
    // page also ends the port's last page.
    if (fPageCount > 0) {
      if (uint16_t code = port->End(); code != 0) return code;
    }
    if (uint16_t code = port->Start(); code != 0) return code;
  }
  GState* saved = GetSavedState();
  GState* current = GetCurrentState();
  if (MPersistentObject* g = saved ? kvsettings::Child(saved, kGraphicsGroupKey) : nullptr;
      g && current) {
    // A deep copy keeps the page's changes out of the saved state, so the next page starts from
    // the same graphics group. The group cache is cleared before the groups are looked up again
    // below.
    current->AddChild(g->DeepCopy());
    ClearGroupCache();
  }
  GState* page = FindAttributeGroup(kPageGroupKey);
  GState* doc = FindAttributeGroup(kDocumentGroupKey);
  RWClassID transformId = kGTransformAttributeID;
  auto* transform =
      page ? dynamic_cast<GTransformAttribute*>(page->FindByClass(&transformId)) : nullptr;
  if (transform) {
    if (GState* graphics = FindAttributeGroup(kGraphicsGroupKey)) {
      // The page's transform is placed among the graphics attributes and marked as changed, so
      // that it counts as not yet sent.
      graphics->AddChild(transform->Copy());
      if (auto* placed = dynamic_cast<GAttribute*>(graphics->FindByClass(&transformId)))
        placed->SetChanged(1);
    }
  }
  fText = TextState();
  // This is the fallback of 8.5 by 11 inches at 72 points to the inch. It has to come before
  // SelectMedium, which replaces it when there is a usable medium.
  fLib->SetPageSize(612, 792);
  if (fPassThroughMode == 0) {
    // A page's own copy count replaces the document's, and collating is turned off with it.
    if (auto copies = Setting(page, kPageCopies); copies && *copies > 1) {
      fLib->SetNumCopies(*copies);
      fLib->SetCollate(0);
    }
    uint8_t orientation = 0;
    // The angle becomes a count of quarter turns, so 270 gives 3. Anything else, including an
    // absent setting, is taken as upright.
    switch (Setting(page, kOrientation).value_or(0)) {
      case 90:
        orientation = 1;
        break;
      case 180:
        orientation = 2;
        break;
      case 270:
        orientation = 3;
        break;
      default:
        break;
    }
    fLib->SetOrientation(orientation);
    SelectPaperSource(page);
  }
  SelectMedium(page, doc);
  if (fPassThroughMode == 0) {
    int16_t rotate = Setting(page, kRotateLandscape).value_or(0);
    // Without a medium there is no paper to ask about.
    if (rotate != 0 && fCurrentMedia) {
      auto id = static_cast<uint16_t>(fCurrentMedia->GetPaperId());
      if (id > kPaperFamily && id <= kPaperFamilyEnd) id = kPaperFamily;
      auto* entry = dynamic_cast<GValueAttribute*>(
          LookUp(GetConfiguration(), kPaperNames, static_cast<int16_t>(id)));
      // Rotation is asked for when the paper has no entry in the list or its entry is 0x4000 or
      // higher. A paper with a lower entry is left as it is.
      if ((!entry || static_cast<uint16_t>(entry->GetValue()) >= kPaperFamily) &&
          fOutputMode != kPassThroughData)
        fLib->SetRotateLandscape(rotate != 0);
    }
  }
  SetPageSetupTexts(doc);
  ++fPageCount;
  // The header is written once per document, after the calls above have given the library what it
  // needs. In pass-through mode no header goes out and only the output mode is set.
  if (fFirstPagePending) {
    FreeGlyphBitmap();
    if (fPassThroughMode == 0) {
      if (auto v = Setting(doc, kEdgeToEdge); v && *v >= 0)
        fLib->SetExtendedPrintArea(*v != 0 ? 1 : 0);
      fLib->WriteDocumentHeader(Setting(doc, kEndOfJobBefore).value_or(0) == 1);
      fOutputMode = kDeviceDrawing;
    } else {
      fOutputMode = kPassThroughData;
    }
    fFirstPagePending = 0;
    // Cleared flags mean that the font procedure sets have not been sent in this document, so
    // PassThrough or DownloadHeader may still send them.
    for (int32_t& flag : fDocumentFlags) flag = 0;
  }
  if (fPassThroughMode == 0) fLib->WritePageHeader();
  if (auto* group = dynamic_cast<GAttributeComposite*>(page)) group->ClearChangedDeep();
  // SetTransform writes nothing while IsInPage() is false, so the page state has to be entered
  // before the transform is sent below.
  EnterPageState();
  if (fPassThroughMode == 0) {
    RWClassID id = kGTransformAttributeID;
    GState* graphics = FindAttributeGroup(kGraphicsGroupKey);
    auto* placed = transform && graphics
                       ? dynamic_cast<GTransformAttribute*>(graphics->FindByClass(&id))
                       : nullptr;
    // The drawing is in device pixels from the top left: every page needs
    // the page matrix, with or without a transform of its own.
    if (placed)
      SetTransform(placed);
    else
      fLib->SetupPageMatrix();
  }
  return Done();
}

uint16_t GPostScript::EndPage(GPageEnd*) {
  EnterDocumentState();
  if (fPassThroughMode == 0) {
    fLib->WritePageTrailer();
    fLib->Flush();
  }
  // A path or clip that was still being built must not reach the next page, where a depth above 0
  // would keep shapes from being opened and painted.
  fPathDepth = 0;
  fBuildingClipPath = 0;
  fCurrentMedia = nullptr;
  return Done();
}

uint16_t GPostScript::EndDocument(GDocumentEnd*) {
  EnterIdleState();
  if (fDownloadList) fDownloadList->ReleaseAll();
  // The document group is needed for the end-of-job setting, so the trailer is written before the
  // device lets go of its document state.
  GState* doc = FindAttributeGroup(kDocumentGroupKey);
  if (fPassThroughMode == 0)
    fLib->WriteDocumentTrailer(Setting(doc, kEndOfJobAfter).value_or(0) == 1);
  for (int32_t& flag : fDocumentFlags) flag = 0;
  fText = TextState();
  fLib->Flush();
  fDocumentOpen = 0;
  // The pending error is taken after the flush, so that a failure in sending the last bytes is
  // part of the answer.
  uint16_t result = TakePendingError();
  // A port that the device does not own is left open. An error from closing is reported only if
  // there was none before it, so the first cause is kept.
  if (OwnsOutputChannel() && GetOutputChannel()) {
    if (uint16_t code = GetOutputChannel()->Close(); code != 0 && result == 0) result = code;
  }
  fOutputMode = kNoOutput;
  FreeGlyphBitmap();
  fFontData.clear();
  fHighestGlyphSlot = -1;
  fDoubleByte = 0;
  return result;
}

uint16_t GPostScript::AbortJob(GJobAbort* command) {
  EnterIdleState();
  // No trailer is written on an abort; the library is only flushed. If no document is open this
  // part is skipped, and the base class is still told.
  if (fDocumentOpen) {
    if (fDownloadList) fDownloadList->ReleaseAll();
    fLib->Flush();
    fPathDepth = 0;
    fDocumentOpen = 0;
    fRasterScanOpen = 0;
    fBuildingClipPath = 0;
    fDownloadNameCounter = 0;
    fUseStampCounter = 0;
  }
  uint16_t shut = GPeripheral::AbortJob(command);
  uint16_t pending = TakePendingError();
  // An error that was already waiting goes before the result of the shutdown, because it came
  // first.
  return pending != 0 ? pending : shut;
}

// Writes the Type 3 and Type 42 procedures between the procedure set's name with "begin" and a
// closing "end", so that their definitions land in that dictionary. The two flags at the end
// record that both were sent, and callers test them to avoid sending them twice.
void GPostScript::WriteProcSetPrelude(bool withMappings) {
  std::string name;
  fLib->GetProcSetName(0, name);
  fLib->WriteBytes(reinterpret_cast<const uint8_t*>(name.data()),
                   static_cast<uint32_t>(name.size()));
  static constexpr char kBegin[] = " begin\r\n";
  static constexpr char kEnd[] = "\r\n end\r\n";
  // The size less one leaves out the terminating zero, which must not go into the output.
  fLib->WriteBytes(reinterpret_cast<const uint8_t*>(kBegin), sizeof kBegin - 1);
  WriteType3Procset(*fLib);
  WriteType42Procset(*fLib);
  if (withMappings) WriteAllMappings(*fLib);
  fLib->WriteBytes(reinterpret_cast<const uint8_t*>(kEnd), sizeof kEnd - 1);
  fDocumentFlags[1] = 1;
  fDocumentFlags[2] = 1;
}

uint16_t GPostScript::PassThrough(GPassThroughCommand* command) {
  // The application's own PostScript: it goes out as it stands, only to
  // this device and quoted for the binary protocol.
  if (!command || command->GetTargetDevice() != kGPostScriptID) return 0;
  // This must come before the switch of output mode below, while the library is still writing text
  // of its own.
  if (fPassThroughMode == 0 && (fDocumentFlags[1] == 0 || fDocumentFlags[2] == 0))
    WriteProcSetPrelude(false);
  SwitchOutputMode(kPassThroughData);
  // What the library still holds has to leave first; the raw write below goes straight to the port
  // and would otherwise overtake it.
  fLib->Flush();
  if (fPassThroughMode == 0) {
    fLib->WriteData(command->GetData(), command->GetLength());
  } else if (command->GetLength() != 0) {
    GOutputPort* port = GetOutputChannel();
    if (fOutputEnabled) {
      uint32_t written = 0;
      // A missing port and a short write are both turned into errors, as when 100 of 400 bytes are
      // taken. After a failure fOutputEnabled is 0, so later raw data is dropped until the next
      // document start sets it again.
      uint16_t code =
          port ? port->WriteRaw(command->GetData(), command->GetLength(), &written) : kNoPort;
      if (code == 0 && written != command->GetLength()) code = kStreamFailed;
      if (code != 0) {
        fOutputEnabled = 0;
        fPendingError = code;
      }
    }
    // Every graphics attribute goes out again before the next drawing.
    if (GState* graphics = FindAttributeGroup(kGraphicsGroupKey)) graphics->RemoveAllChildren();
  }
  return Done();
}

uint16_t GPostScript::DownloadHeader(GDownloadHeaderCommand* command) {
  if (!command) return 0;
  if (command->GetHeader() == kProcSetDownloadHeader) {
    fLib->EmitProcSet(2);
    return 0;
  }
  // In pass-through mode the procedure sets are sent from here, with the mappings. Otherwise
  // PassThrough sends them without mappings, once they are needed.
  fLib->EmitProcSet(0);
  if (fPassThroughMode != 0 && (fDocumentFlags[1] == 0 || fDocumentFlags[2] == 0))
    WriteProcSetPrelude(true);
  return 0;
}
