// The device-mode core both plug-ins run: size, defaults, convert and merge
// of the private block (layout in oemdevmode.h), group by group.
#include <cstring>

#include "oem/shared/oemhelper.h"
#include "platform/unidrv/printoem.h"
#include "platform/win32/base/localheap.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/base/wstr.h"

namespace {

// Fills, converts and merges the driver's private device-mode block, entered through OemDevMode.
// That method checks the parameter record, answers size queries, then either writes the defaults
// or carries an input block over, one group of fields at a time. The group merges ask SourceOf how
// to treat the input: copy a block of the current version, default one of another version, or
// leave the output alone when no version can be read. Fields without a default keep what the
// caller's buffer held. The resolution override comes last, because it reads fields the paper
// group has just merged.
const char16_t kNoWatermark[] = u" [none]";
constexpr DWORD kWatermarkColorWord = 0xC0C0C0;

// dmDefaultSource is a signed 16-bit field. Going through USHORT stops a value with the top bit
// set from being sign-extended: 0x8001 becomes 32769, not 0xFFFF8001.
DWORD Source(const DEVMODEW* dm) {
  return static_cast<DWORD>(static_cast<USHORT>(dm->dmDefaultSource));
}

// Takes the array by reference, so N is the field's real size; a plain pointer would not compile.
template <size_t N>
void Clear(BYTE (&field)[N]) {
  std::memset(field, 0, N);
}

// The Windows user name in upper case, at most `limit` characters; false
// when it cannot be read.
bool UpperUserName(size_t limit, std::u16string* out) {
  // Room for a name of 256 characters and its terminator.
  auto* buffer = static_cast<WCHAR*>(LocalAlloc(LPTR, 257 * sizeof(WCHAR)));
  if (!buffer) return false;
  DWORD chars = 257;
  const bool ok = GetUserNameW(buffer, &chars) != FALSE;
  if (ok) {
    // Cut to the limit first, then folded. The loop folds only a to z, so an accented letter keeps
    // its case.
    std::u16string name(buffer, std::min<size_t>(KvWide(buffer).size(), limit));
    for (char16_t& c : name)
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    *out = name;
  }
  // Reached on both outcomes. When the name could not be read, *out is still as the caller passed
  // it.
  LocalFree(buffer);
  return ok;
}

// What a group merge does with its part of the output: leave it, take the input block's fields, or
// write the defaults.
enum class GroupSource { kUntouched, kCopy, kDefault };

// A null block, or one whose version cannot be read, gives kUntouched. Otherwise the match must be
// exact: with kOemVersion at 0x110002, both 0x110001 and 0x110003 give kDefault, so fields of
// another layout are not copied by offset.
GroupSource SourceOf(const OemHelper& h, const OemPrivateDevmode* block) {
  DWORD version = 0;
  if (!block || !h.GetOemDevmodeVersion(block, &version)) return GroupSource::kUntouched;
  return version == kOemVersion ? GroupSource::kCopy : GroupSource::kDefault;
}

// The host-application field: bytes to the terminator, at most 15 of
// them, the 16th byte always the terminator.
void CopyHostApp(OemPrivateDevmode* out, const OemPrivateDevmode* in) {
  // Starting from a zeroed array pads the tail, so nothing of the previous output survives the
  // copy: "winword.exe" becomes 11 bytes and 5 zeros.
  BYTE bytes[kOemHostAppBytes] = {};
  for (size_t i = 0; i + 1 < kOemHostAppBytes && in->hostApp[i]; ++i) bytes[i] = in->hostApp[i];
  std::memcpy(out->hostApp, bytes, kOemHostAppBytes);
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) { return KvNameEquals(a, b); }

}  // namespace

// Runs before anything is written. A size query may pass cbBufSize 0 and no output, but a nonzero
// size must come with a buffer. Merge is the one mode that insists on an input block here. These
// refusals do not set the last error.
BOOL OemHelper::OemCheckDevModeParam(DWORD dwMode, const OEMDMPARAM* p) const {
  if (!p || p->cbSize < kOemDmParamMinSize || !p->hPrinter || !p->hModule) return FALSE;
  if (p->cbBufSize != 0 && !p->pOEMDMOut) return FALSE;
  if (dwMode == OEMDM_MERGE && !p->pOEMDMIn) return FALSE;
  return TRUE;
}

// Copies the 12 header bytes to a heap block and takes the version from there. The allocation is
// the one step that can fail, so FALSE means no memory rather than a bad header. `block` must be
// non-null with 12 readable bytes, which the callers in this file ensure; `version` may be null.
BOOL OemHelper::GetOemDevmodeVersion(const void* block, DWORD* version) const {
  void* scratch = LocalAlloc(LPTR, 12);
  if (!scratch) return FALSE;
  std::memcpy(scratch, block, 12);
  OEM_DMEXTRAHEADER header;
  std::memcpy(&header, scratch, sizeof header);
  LocalFree(scratch);
  if (version) *version = header.dwVersion;
  return TRUE;
}

// Without a public mode, orientation and duplex keep what the output held, while the other two
// fields are set regardless.
BOOL OemHelper::OemDevModeDefaultLayout(OemPrivateDevmode* out, const DEVMODEW* in) const {
  if (in) {
    out->orientation = in->dmOrientation;
    out->duplex = in->dmDuplex;
  }
  out->layoutPercent = 100;
  out->pageOrder = 0;
  return TRUE;
}

// printAsGray is the inverse of the public colour setting: dmColor 2 (colour) gives 0, any other
// value gives 1. Without a public mode the field is not written.
BOOL OemHelper::OemDevModeDefaultColor(OemPrivateDevmode* out, const DEVMODEW* in) const {
  out->colorAdjustment = 1;
  out->manualColor112 = 6;
  out->manualColor116 = out->manualColor120 = 0;
  out->manualColor132 = out->manualColor136 = 0;
  out->manualColor148 = out->manualColor152 = 0;
  if (in) out->printAsGray = in->dmColor != 2 ? 1 : 0;
  out->manualColor168 = 0;
  return TRUE;
}

// wmFont gets no default here, so it keeps the bytes the output already had.
BOOL OemHelper::OemDevModeDefaultEffects(OemPrivateDevmode* out, const DEVMODEW* in) const {
  // Cleared before the text is set, so the bytes behind the short name are zero and not leftovers
  // of the caller's buffer.
  Clear(out->wmName);
  Clear(out->wmText);
  OemSetFieldText(out->wmName, kNoWatermark);
  OemSetFieldText(out->wmText, kNoWatermark);
  out->wmAngle = 52;
  out->wmFontSize = 80;
  out->wmDirection = 0;
  out->wmShadeLevel = 1;
  out->wmFontStyle = 0;
  out->wmColorWord1728 = kWatermarkColorWord;
  out->wmColor = 0;
  out->wmColorWord1736 = kWatermarkColorWord;
  out->reserved1744 = 0;
  out->wmSelected = 0;
  out->fitToOtherSize = 0;
  if (in) out->fitPaperSize = static_cast<DWORD>(static_cast<USHORT>(in->dmPaperSize));
  out->scaleToFit = 1;
  out->scalePercent = 100;
  out->wmFirstPageOnly = 0;
  out->scaleFactor = 1.0f;
  return TRUE;
}

// Everything in this group starts at 0 except nupChoice, manualFeedFaceUp and the poster tiles,
// which start at 1.
BOOL OemHelper::OemDevModeDefaultFinishing(OemPrivateDevmode* out, const DEVMODEW*) const {
  out->nupBorders = out->nupPageOrder = out->rotatedOrientation = out->booklet = 0;
  out->nupChoice = 1;
  out->straightPaperPath = out->flipPagesUp = out->manualDuplex = 0;
  out->manualFeedBin = out->tray1Bin = 0;
  out->manualFeedFaceUp = 1;
  out->outputFaceUp = out->manualDuplexAvailable = 0;
  for (DWORD& tile : out->posterTiles) tile = 1;
  return TRUE;
}

// Fields about installed options, such as hardDiskInstalled and installedMemory, are not set here.
// A block that is defaulted keeps the output's values for them.
BOOL OemHelper::OemDevModeDefaultJobStorage(OemPrivateDevmode* out, const DEVMODEW*) const {
  out->reserved1832 = 0;
  out->requirePin = 0;
  out->jobPin = 0;
  std::u16string user;
  // jobUserName is cleared only once a name is in hand; if the read fails, the field stays as it
  // was.
  if (UpperUserName(255, &user)) {
    Clear(out->jobUserName);
    OemSetFieldText(out->jobUserName, user);
  }
  Clear(out->jobName);
  out->retentionMode = 0;
  out->customUserName = 0;
  out->useCustomJobName = 0;
  out->showJobStorageDlg = 1;
  return TRUE;
}

// The public mode has one source and one media type, and each is spread over four fields: a source
// of 7 lands in the remembered, first-page, back-cover and other-pages sources. Without a public
// mode those eight fields are left alone.
BOOL OemHelper::OemDevModeDefaultPaper(OemPrivateDevmode* out, const DEVMODEW* in) const {
  if (in) {
    out->rememberedSource = out->firstPageSource = out->backCoverSource = out->otherPagesSource =
        Source(in);
    out->rememberedMediaType = out->firstPageMediaType = out->backCoverMediaType =
        out->otherPagesMediaType = in->dmMediaType;
  }
  out->differentFirstPage = 0;
  out->backCover = 0;
  out->printQualityGroup = -1;
  out->savedSource = 0;
  out->appResolutionOverride = 0;
  Clear(out->resolutionName);
  std::memset(out->keptNames, 0, sizeof out->keptNames);
  // Taken from the machine's locale at the time of the call, so the same input can give different
  // blocks on two machines.
  out->metricUnits = IsMetricLocale();
  return TRUE;
}

BOOL OemHelper::OemDevModeDefaultMarginPairs(OemPrivateDevmode* out, const DEVMODEW*) const {
  std::memset(out->duplexItems, 0, sizeof out->duplexItems);
  return TRUE;
}

// The first four fields follow the block's version, but the snap fields come from the public mode
// whether the block was copied or defaulted. The kUntouched return skips the snapshot as well.
BOOL OemHelper::OemDevModeMergeLayout(OemPrivateDevmode* out, const DEVMODEW* in,
                                      const OemPrivateDevmode* block) const {
  const GroupSource source = SourceOf(*this, block);
  if (source == GroupSource::kUntouched) return TRUE;
  if (source == GroupSource::kCopy) {
    out->orientation = block->orientation;
    out->duplex = block->duplex;
    out->layoutPercent = block->layoutPercent;
    out->pageOrder = block->pageOrder;
  } else {
    OemDevModeDefaultLayout(out, in);
  }
  if (in) {
    out->snapCopies = in->dmCopies;
    out->snapCollate = in->dmCollate;
    out->snapTTOption = in->dmTTOption;
    out->snapColor = in->dmColor;
    out->snapICMMethod = in->dmICMMethod;
    out->snapICMIntent = in->dmICMIntent;
    // A fixed count of bytes, not a string copy, so a long form name is cut without a terminator.
    // With 32 bytes, "A Form Name Longer Than Sixteen" is kept as the 16 characters "A Form Name
    // Long".
    std::memcpy(out->snapFormName, in->dmFormName, kOemFormSnapshotBytes);
  }
  return TRUE;
}

BOOL OemHelper::OemDevModeMergeColor(OemPrivateDevmode* out, const DEVMODEW* in,
                                     const OemPrivateDevmode* block) const {
  const GroupSource source = SourceOf(*this, block);
  if (source == GroupSource::kCopy) {
    // The group is copied as one run, which relies on its fields being contiguous in the struct.
    // The + 4 takes in the last DWORD: offsets 108 up to 172 make 64 bytes. Moving a field out of
    // this span drops it from the merge.
    constexpr size_t kFrom = offsetof(OemPrivateDevmode, colorAdjustment);
    constexpr size_t kTo = offsetof(OemPrivateDevmode, manualColor168) + 4;
    std::memmove(reinterpret_cast<BYTE*>(out) + kFrom, reinterpret_cast<const BYTE*>(block) + kFrom,
                 kTo - kFrom);
  } else if (source == GroupSource::kDefault) {
    OemDevModeDefaultColor(out, in);
  }
  return TRUE;
}

BOOL OemHelper::OemDevModeMergeEffects(OemPrivateDevmode* out, const DEVMODEW* in,
                                       const OemPrivateDevmode* block) const {
  const GroupSource source = SourceOf(*this, block);
  if (source == GroupSource::kDefault) return OemDevModeDefaultEffects(out, in);
  if (source == GroupSource::kUntouched) return TRUE;
  // Copied field by field. One memmove over the group would also carry the word at 1740, and would
  // take over a text that fills its field without a terminator.
  OemCopyFieldText(out->wmName, block->wmName);
  OemCopyFieldText(out->wmText, block->wmText);
  OemCopyFieldText(out->wmFont, block->wmFont);
  out->wmAngle = block->wmAngle;
  out->wmFontSize = block->wmFontSize;
  out->wmDirection = block->wmDirection;
  out->wmShadeLevel = block->wmShadeLevel;
  out->wmFontStyle = block->wmFontStyle;
  out->wmColorWord1728 = block->wmColorWord1728;
  out->wmColor = block->wmColor;
  out->wmColorWord1736 = block->wmColorWord1736;
  // 1740 is neither defaulted nor copied.
  out->reserved1744 = block->reserved1744;
  out->wmSelected = block->wmSelected;
  out->fitToOtherSize = block->fitToOtherSize;
  out->fitPaperSize = block->fitPaperSize;
  out->scaleToFit = block->scaleToFit;
  out->scalePercent = block->scalePercent;
  out->wmFirstPageOnly = block->wmFirstPageOnly;
  out->scaleFactor = block->scaleFactor;
  return TRUE;
}

BOOL OemHelper::OemDevModeMergeFinishing(OemPrivateDevmode* out, const DEVMODEW* in,
                                         const OemPrivateDevmode* block) const {
  // The public mode is demanded before the version is looked at, although neither the copy nor the
  // defaults read it. On null the output stays unchanged.
  if (!in) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  const GroupSource source = SourceOf(*this, block);
  if (source == GroupSource::kCopy) {
    constexpr size_t kFrom = offsetof(OemPrivateDevmode, nupBorders);
    constexpr size_t kTo = offsetof(OemPrivateDevmode, manualDuplexAvailable) + 4;
    std::memmove(reinterpret_cast<BYTE*>(out) + kFrom, reinterpret_cast<const BYTE*>(block) + kFrom,
                 kTo - kFrom);
    // The tiles lie at the end of the block, outside the run above, and need a copy of their own.
    std::memmove(out->posterTiles, block->posterTiles, sizeof out->posterTiles);
  } else if (source == GroupSource::kDefault) {
    OemDevModeDefaultFinishing(out, in);
  }
  return TRUE;
}

BOOL OemHelper::OemDevModeMergeJobStorage(OemPrivateDevmode* out, const DEVMODEW* in,
                                          const OemPrivateDevmode* block) const {
  if (!in) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  const GroupSource source = SourceOf(*this, block);
  if (source == GroupSource::kDefault) return OemDevModeDefaultJobStorage(out, in);
  if (source == GroupSource::kUntouched) return TRUE;
  // This list is longer than the one the defaults write: the retention, hard disk, memory and
  // output bin fields reach the output only through this same-version copy.
  out->jobRetentionAvailable = block->jobRetentionAvailable;
  out->customUserName = block->customUserName;
  out->useCustomJobName = block->useCustomJobName;
  out->showJobStorageDlg = block->showJobStorageDlg;
  out->reserved1832 = block->reserved1832;
  out->requirePin = block->requirePin;
  out->jobPin = block->jobPin;
  OemCopyFieldText(out->jobUserName, block->jobUserName);
  OemCopyFieldText(out->jobName, block->jobName);
  out->retentionMode = block->retentionMode;
  out->hardDiskConstraint = block->hardDiskConstraint;
  std::memmove(out->hdInstalledList, block->hdInstalledList, sizeof out->hdInstalledList);
  std::memmove(out->hdNotInstalledList, block->hdNotInstalledList, sizeof out->hdNotInstalledList);
  out->jobRetentionConstraint = block->jobRetentionConstraint;
  out->memoryForRetention = block->memoryForRetention;
  out->hardDiskInstalled = block->hardDiskInstalled;
  out->jobRetentionInstalled = block->jobRetentionInstalled;
  out->installedMemory = block->installedMemory;
  out->hasOutputBin = block->hasOutputBin;
  return TRUE;
}

BOOL OemHelper::OemDevModeMergePaper(OemPrivateDevmode* out, const DEVMODEW* in,
                                     const OemPrivateDevmode* block) const {
  const GroupSource source = SourceOf(*this, block);
  if (source == GroupSource::kDefault) return OemDevModeDefaultPaper(out, in);
  if (source == GroupSource::kUntouched) return TRUE;
  // The run ends with the override flag. The names behind it are texts and go through
  // OemCopyFieldText, which keeps them terminated within their fields.
  constexpr size_t kFrom = offsetof(OemPrivateDevmode, rememberedSource);
  constexpr size_t kTo = offsetof(OemPrivateDevmode, appResolutionOverride) + 4;
  std::memmove(reinterpret_cast<BYTE*>(out) + kFrom, reinterpret_cast<const BYTE*>(block) + kFrom,
               kTo - kFrom);
  OemCopyFieldText(out->resolutionName, block->resolutionName);
  for (int i = 0; i < 3; ++i) OemCopyFieldText(out->keptNames[i], block->keptNames[i]);
  out->metricUnits = block->metricUnits;
  return TRUE;
}

BOOL OemHelper::OemDevModeMergeMarginPairs(OemPrivateDevmode* out, const DEVMODEW* in,
                                           const OemPrivateDevmode* block) const {
  const GroupSource source = SourceOf(*this, block);
  if (source == GroupSource::kCopy)
    std::memmove(out->duplexItems, block->duplexItems, sizeof out->duplexItems);
  else if (source == GroupSource::kDefault)
    OemDevModeDefaultMarginPairs(out, in);
  return TRUE;
}

// Makes the public modes follow the resolution name in the output block, provided the override
// flag is exactly 1. A name that is not in the table, such as "720dpi", changes nothing, and
// neither does a call from the one excluded program.
void OemHelper::OemApplyAppResolution(DWORD, OEMDMPARAM* p) const {
  auto* out = p ? static_cast<OemPrivateDevmode*>(p->pOEMDMOut) : nullptr;
  if (!out || out->appResolutionOverride != 1) return;
  if (EqualsNoCase(OemProcessFileName(), u"QPW.EXE")) return;
  struct Resolution {
    const char16_t* fName;
    SHORT fDpi;
  };
  static constexpr Resolution kResolutions[] = {
      {u"1200dpi", 1200}, {u"600dpi", 600}, {u"300dpi", 300}, {u"150dpi", 150}};
  const std::u16string name = OemFieldText(out->resolutionName);
  for (const Resolution& r : kResolutions) {
    if (!EqualsNoCase(name, r.fName)) continue;
    // When the public input already has this resolution, both modes are left alone, the output
    // included.
    if (p->pPublicDMIn && p->pPublicDMIn->dmPrintQuality == r.fDpi) return;
    // The caller's input record is changed too, not just the output, and either may be null. With
    // the name "1200DPI" and an input at 300, the first row matches despite the case, and both
    // modes end at 1200 on both axes.
    for (DEVMODEW* dm : {p->pPublicDMIn, p->pPublicDMOut}) {
      if (!dm) continue;
      dm->dmPrintQuality = r.fDpi;
      dm->dmYResolution = r.fDpi;
    }
    return;
  }
}

BOOL OemHelper::OemDevMode(DWORD dwMode, OEMDMPARAM* p) const {
  if (!p) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  if (!OemCheckDevModeParam(dwMode, p)) return FALSE;
  // Answered ahead of the buffer check, since a caller asking for the size has no buffer yet.
  if (dwMode == OEMDM_SIZE) {
    p->cbBufSize = kOemDevmodeSize;
    return TRUE;
  }
  // A short buffer and an unknown mode are both refused before the first write, so the output
  // keeps its bytes.
  if (p->cbBufSize < kOemDevmodeSize) return FALSE;
  if (dwMode != OEMDM_DEFAULT && dwMode != OEMDM_CONVERT && dwMode != OEMDM_MERGE) return FALSE;
  auto* out = static_cast<OemPrivateDevmode*>(p->pOEMDMOut);
  if (!out) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  const DEVMODEW* publicIn = p->pPublicDMIn;
  if (dwMode == OEMDM_DEFAULT) {
    // The input block is not used for defaults. printerCode and pdlType are not set here either
    // and keep the values in the caller's buffer.
    out->dwSize = kOemDevmodeSize;
    out->dwSignature = kOemSignature;
    out->dwVersion = kOemVersion;
    out->startTab = -1;
    out->printProcessor = 1;
    out->reserved28 = 0;
    out->reserved32 = 0;
    out->sheetOpened = 0;
    out->trueTypeMode = kOemTTModeDownload;
    Clear(out->hostApp);
    Clear(out->quickSetName);
    OemDevModeDefaultLayout(out, publicIn);
    OemDevModeDefaultColor(out, publicIn);
    OemDevModeDefaultEffects(out, publicIn);
    OemDevModeDefaultFinishing(out, publicIn);
    OemDevModeDefaultJobStorage(out, publicIn);
    OemDevModeDefaultPaper(out, publicIn);
    OemDevModeDefaultMarginPairs(out, publicIn);
    return TRUE;
  }
  const auto* in = static_cast<const OemPrivateDevmode*>(p->pOEMDMIn);
  DWORD version = 0;
  // A convert without an input block converts nothing: the header alone.
  const bool readable = in && GetOemDevmodeVersion(in, &version);
  if (dwMode == OEMDM_MERGE && !readable) return FALSE;
  if (dwMode == OEMDM_CONVERT) {
    // Tests the output's own trueTypeMode, so it has to run before the input's value is copied
    // over it further down. The language comes from the input, whatever that block's version.
    if (p->pPublicDMOut && out->trueTypeMode == kOemTTModeDownload && in &&
        (in->pdlType == PDL_PCL5 || in->pdlType == PDL_PCL6))
      p->pPublicDMOut->dmTTOption = 2;  // download TrueType fonts
    // Written even when the input could not be read. A merge leaves the output's header as it is.
    out->dwSize = kOemDevmodeSize;
    out->dwSignature = kOemSignature;
    out->dwVersion = kOemVersion;
  }
  // These general fields have no fallback: for a block of another version they stay as the output
  // had them, while the groups below are defaulted.
  if (readable && version == kOemVersion) {
    constexpr size_t kFrom = offsetof(OemPrivateDevmode, printerCode);
    constexpr size_t kTo = offsetof(OemPrivateDevmode, sheetOpened) + 4;
    std::memmove(reinterpret_cast<BYTE*>(out) + kFrom, reinterpret_cast<const BYTE*>(in) + kFrom,
                 kTo - kFrom);
    out->trueTypeMode = in->trueTypeMode;
    OemCopyFieldText(out->quickSetName, in->quickSetName);
    out->startTab = in->startTab;
    CopyHostApp(out, in);
  }
  // Each merge reads the version again through SourceOf, and their results are not checked.
  // Without a public mode the finishing and job storage groups stay unchanged, and the call still
  // returns TRUE.
  if (readable) {
    OemDevModeMergeLayout(out, publicIn, in);
    OemDevModeMergeColor(out, publicIn, in);
    OemDevModeMergeEffects(out, publicIn, in);
    OemDevModeMergeFinishing(out, publicIn, in);
    OemDevModeMergeJobStorage(out, publicIn, in);
    OemDevModeMergePaper(out, publicIn, in);
    OemDevModeMergeMarginPairs(out, publicIn, in);
  }
  // Must follow the paper merge, which brings in both the flag and the resolution name. If nothing
  // was merged, the flag tested is the one the output already held.
  if (out->appResolutionOverride == 1) OemApplyAppResolution(dwMode, p);
  return TRUE;
}
