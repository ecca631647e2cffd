// The paper, tray, two-sided, quality and lock rules of the document sheet.
#include <algorithm>
#include <memory>
#include <vector>

#include "driverui/pages/catalogrules.h"
#include "driverui/pages/formtotray.h"
#include "driverui/pages/papersource.h"
#include "driverui/pages/quality.h"
#include "driverui/pages/ruleinput.h"
#include "driverui/pages/uiutil.h"
#include "framework/object/paper/formtotraydatabase.h"
#include "framework/object/paper/mediapool.h"
#include "framework/object/persist/composite.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/settingkeys.h"

using namespace kvrules;

namespace {

// Keeps the paper, tray, two-sided, booklet, ink, margin, quality and raster choices of the
// document sheet consistent with one another. A rule's Check reads the current settings through
// fContext, changes or reverts those that conflict, and raises state values that limit the
// matching controls. The text explaining a limit is usually stored under the state's id plus one.
// Rules with a Prepare clear or recompute their states there, so that Check starts without
// leftovers of an earlier run. Rules also meet through shared settings: what one writes, such as
// kAutoDuplexScaling or kFirstSource, another reads, so changing one means looking at the others.
constexpr uint32_t kDuplex = 253, kRenderMode = 255, kFirstSource = 258, kPaperSize = 260;
constexpr uint32_t kFirstType = 261, kOtherType = 262, kOtherSource = 263, kDiffFirst = 264;
constexpr uint32_t kNUp = 266, kScale = 269, kPrintOn = 270, kPrintOnSize = 272;
constexpr uint32_t kEnvelopeFeeder = 275, kPatternScaling = 277, kStaple = 278, kBooklet = 279;
constexpr uint32_t kBookletDetail = 288, kTrueTypeBitmaps = 293, kGrayscale = 296;
constexpr uint32_t kDuplexUnit = 308, kOptionalSource = 315, kQuickSetName = 376;
constexpr uint32_t kWatermarkName = 383, kBlackInkOnly = 410, kTextAsBlack = 585;
constexpr uint32_t kEmulateMargins = 711, kSymmetricalMargins = 713, kQuality = 901;
constexpr uint32_t kBackCoverChoice = 920, kBackSource = 921, kBackType = 973;
constexpr uint32_t kAutoDuplexScaling = 983, kPhotoMode = 1029, kDryTime = 1133;

// kPlainTray is refused for types other than "Plain", kTrayOne is where conflicting sources are
// moved, and kByForm is the fallback for a tray that is not listed.
constexpr int16_t kPlainTray = 1, kTrayOne = 6, kByForm = 19;

bool IsPlain(const std::string& type) { return type == "Plain"; }

GFormToTrayDatabase* Database(GUIContext* context) {
  return dynamic_cast<GFormToTrayDatabase*>(
      context->Settings().FindOfClass(kvkeys::kFormToTray, GFormToTrayDatabase::StaticIsA()));
}

// The size of the physical sheet: with kPrintOn at 1 the document is printed on kPrintOnSize, so
// tray and two-sided checks must look at that size and not at kPaperSize.
int16_t DocumentSize(GUIContext* context) {
  return Int(context, kPrintOn) == 1 ? Int(context, kPrintOnSize) : Int(context, kPaperSize);
}

template <size_t N>
bool Listed(const int16_t (&list)[N], int16_t value) {
  return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

}  // namespace

// Looks the medium up at the current resolution with orientation 0 and divides its device units by
// that medium's own resolution: 5100 units at 600 per inch give 8.5. On false the two outputs are
// left untouched.
bool PaperInches(GUIContext* context, int16_t id, double* width, double* height) {
  int16_t x = 0, y = 0;
  GSettingsAccessor settings = context->Settings();
  settings.GetInt(kvkeys::kResolutionX, &x);
  settings.GetInt(kvkeys::kResolutionY, &y);
  GMedia* medium =
      context->Configuration().FindMedia(id, 0, static_cast<uint16_t>(x), static_cast<uint16_t>(y));
  // A zero resolution must be caught here, as the divisions below would otherwise yield infinity
  // or NaN.
  if (!medium || !medium->GetXResolution() || !medium->GetYResolution()) return false;
  *width = static_cast<double>(medium->GetPaperSize().cx) / medium->GetXResolution();
  *height = static_cast<double>(medium->GetPaperSize().cy) / medium->GetYResolution();
  return true;
}

// --- The print-on size tip ---------------------------------------------------

void GPrintOnSizeTipRule::Check(const GKeyList& changed, int32_t) {
  const int16_t tab = CurrentPaperTab(fContext);
  if (Int(fContext, kPrintOn) != 1) return;
  const int16_t size = Int(fContext, kPaperSize);
  double w = 0, h = 0;
  // Ids are signed 16-bit values, so the cast is needed for those from 0x8000 up: 0x8001 is
  // negative as int16_t and would fail a plain comparison.
  if (Changed(changed, kPaperSize) && static_cast<uint16_t>(size) >= 0x4000 &&
      PaperInches(fContext, size, &w, &h)) {
    const double smaller = std::min(w, h), larger = std::max(w, h);
    // Sorting the sides makes the test independent of orientation. An A2 sheet of 420 by 594 mm
    // measures 16.54 by 23.39 inches and falls within both ranges.
    if (smaller >= 16.5 && smaller <= 16.6 && larger >= 23.3 && larger <= 23.4)
      Set(fContext, kPrintOnSize, 22);
  }
  // Both sizes are read again because the line above may just have set kPrintOnSize. The tip is
  // raised on tab 0 when the two differ.
  if (Int(fContext, kPaperSize) != Int(fContext, kPrintOnSize) && tab == 0) Raise(5301);
}

// --- Two-sided printing ------------------------------------------------------

// OK turns both sides off. Cancel undoes the user's act; when the
// conflict came with the settings and outlasts the undo, both sides go
// off too, so that the box is not the only thing Cancel did.
void GDuplexMediaRule::TurnOffOnAnswer(int answer, bool (GDuplexMediaRule::*conflict)()) {
  // The undo comes first, so that the conflict is tested against the restored settings. Any answer
  // other than OK or Cancel leaves kDuplex alone.
  if (answer == IDCANCEL) fContext->RevertChanges();
  if (answer == IDOK || (answer == IDCANCEL && (this->*conflict)())) Set(fContext, kDuplex, 0);
}

// Does not look at kDuplex: Check combines it with kDuplex to find a real conflict, and uses it
// alone to limit the control while both sides are off.
bool GDuplexMediaRule::SizeFails() { return !IsDuplexableSize(DocumentSize(fContext)); }

bool GDuplexMediaRule::TypeFails() {
  static const char* const kFailing[] = {"AurIJPaper",       "AurIJTrans",  "AurPLTrans",
                                         "PhotoGloss",       "APLPhotGlos", "AurPhotoGloss",
                                         "DyeLocPhotoGloss", "APLPhotMatte"};
  for (uint32_t key : {kFirstType, kOtherType, kBackType}) {
    // The first type is always tested; the other two count when the settings hold them.
    if (key != kFirstType && !fContext->Settings().Has(key)) continue;
    const std::string type = Text(fContext, key);
    for (const char* failing : kFailing)
      if (type == failing) return true;
  }
  return false;
}

// Decides from the cheapest evidence to the costliest: paper sets fail, then the two lists of
// fixed ids decide, and what remains is judged by its measured size. The id must be converted
// before the lists are searched, since they hold fixed ids.
bool GDuplexMediaRule::IsDuplexableSize(int16_t id) {
  if (IsInPaperSet(id)) return false;
  ToFixedPaperId(fContext, &id);
  static constexpr int16_t kPass[] = {1, 17, 21, 22, 23, 27, 39, 40, 56, 72};
  static constexpr int16_t kFail[] = {6, 36, 47, 48, 49, 50, 52, 57, 59, 60, 61, 73};
  if (Listed(kPass, id)) return true;
  if (Listed(kFail, id)) return false;
  const int32_t listed = fContext->CheckPaperAtResolution(id);
  // Results other than 1 and 2 are accepted without measuring.
  if (listed != 1 && listed != 2) return true;
  double w = 0, h = 0;
  if (!PaperInches(fContext, id, &w, &h)) return false;
  const double smaller = std::min(w, h), larger = std::max(w, h);
  // Both sides must be in range, whichever way the sheet lies: 5.5 by 8.5 inches passes, while 8.5
  // by 14 fails on its longer side.
  return smaller >= 3.0 && smaller <= 8.5 && larger >= 5.0 && larger <= 11.69;
}

void GDuplexMediaRule::Check(const GKeyList& changed, int32_t all) {
  int16_t message = 0;
  // Without the unit the control gets state 2 and an empty message, and none of the conflicts
  // below are asked about.
  if (Int(fContext, kDuplexUnit) == 0) {
    RaiseValue(fState, 2);
    SetMessage(fContext, fState + 1, message);
    return;
  }
  const bool duplexChanged = Changed(changed, kDuplex);
  // Two-sided printing and black ink only exclude each other; GBlackInkRule enforces the same from
  // its side. This also runs on a full pass, unlike the next step, which needs a change of kDuplex
  // and so keeps a loaded scaling value.
  if ((all == 1 || duplexChanged) && Int(fContext, kDuplex) != 0) Set(fContext, kBlackInkOnly, 0);
  if (duplexChanged && Int(fContext, kDuplex) != 0) Set(fContext, kAutoDuplexScaling, 0);

  const bool locked = IsValueListed(kDuplex);
  bool sizeFails = false;
  if (Int(fContext, kDuplex) != 0 && SizeFails()) {
    const bool sizeChanged = AnyChanged(changed, {kPaperSize, kPrintOnSize});
    // A locked kDuplex cannot be turned off, so the size has to give way: a size just changed is
    // undone, and otherwise the default paper size is set.
    if (locked) {
      if (AskOnce(5201, false)) {
        if (sizeChanged)
          fContext->RevertChanges();
        else
          Set(fContext, kPaperSize, fContext->GetDefaultPaperSize());
      }
    } else {
      TurnOffOnAnswer(AskOnce(5102, true), &GDuplexMediaRule::SizeFails);
    }
  }
  // Asked again after the dialogs, since an undo or the default size may have cured the conflict.
  // It applies with both sides off too, so that they cannot be turned on for such a sheet.
  if (SizeFails()) {
    RaiseValue(fState, 1);
    message = 5111;
    sizeFails = true;
  }

  // A failing size already explains the limit, so sizeFails skips the type test and keeps a second
  // question and message away.
  if (!sizeFails &&
      (all == 1 || AnyChanged(changed, {kDuplex, kFirstType, kOtherType, kBackType}))) {
    if (Int(fContext, kDuplex) != 0 && TypeFails()) {
      if (locked) {
        if (AskOnce(5202, false)) fContext->RevertChanges();
      } else {
        TurnOffOnAnswer(AskOnce(5101, true), &GDuplexMediaRule::TypeFails);
      }
    }
    // The type is tested again for the same reason as the size: the answer above may have changed
    // it.
    if (TypeFails()) {
      RaiseValue(fState, 1);
      message = 5112;
    }
  }
  // Comes last so that the lock text 5200 replaces a size or type message.
  if (locked) {
    RaiseValue(fState, 1);
    message = 5200;
  }
  SetMessage(fContext, fState + 1, message);
}

// --- Booklets ----------------------------------------------------------------

void GBookletRule::Constrain(int16_t level) {
  // The state is raised in any case, but the settings change only if a booklet was on. Then
  // kBooklet is cleared, and two-sided printing stays on with the value 2; with kDuplex at 0 it
  // stays off.
  RaiseValue(fState, level);
  if (Int(fContext, kBooklet) == 0) return;
  Set(fContext, kBooklet, 0);
  if (Int(fContext, kDuplex) != 0) Set(fContext, kDuplex, 2);
}

void GBookletRule::Check(const GKeyList&, int32_t) {
  // Any unit value but 1 gives level 2, and no reason is stored.
  if (Int(fContext, kDuplexUnit) != 1) {
    Constrain(2);
    return;
  }
  const int16_t size = Int(fContext, kPaperSize);
  int16_t message = 0;
  // The first obstacle in this order supplies the message: scale 90 with two pages per sheet gives
  // 5108, not 5109. The size test comes after the kPrintOn test, so when it is reached kPaperSize
  // is the real sheet.
  if (Int(fContext, kDuplex) == 0)
    message = 11902;
  else if (Scale(fContext) != 100)
    message = 5108;
  else if (Int(fContext, kStaple) == 1)
    message = 5117;
  else if (PagesPerSheet(fContext) != 1)
    message = 5109;
  else if (Int(fContext, kPrintOn) == 1)
    message = 5135;
  else if (size != 1 && size != 23)
    message = 5116;
  else if (Int(fContext, kBackCoverChoice) != 0)
    message = 5169;
  if (message) {
    Constrain(1);
    SetMessage(fContext, fState + 1, message);
  } else {
    // Lifts a limit left by an earlier pass once no obstacle remains.
    ResetValue(fState);
  }
  Set(fContext, kBookletDetail, 0);
}

// --- Trays and media ---------------------------------------------------------

void GTrayMediaRule::Prepare() {
  // AskOnce remembers what was asked; forgetting it here lets the same conflict be asked about in
  // a new run.
  ForgetAnswers();
  // The braces give the literal the type uint32_t. As a plain int it would stop the compiler from
  // deducing one element type for the list.
  for (uint32_t key : {kFirstSourceState, kOtherSourceState, uint32_t{0x4000009A}}) ResetValue(key);
}

bool GTrayMediaRule::SizeFitsTray(int16_t id, int16_t tray) {
  // Sizes are checked for these two trays; other sources accept any size here. The form lookup
  // needs the fixed id, and converting the by-value parameter leaves the caller's id alone.
  if (tray != kPlainTray && tray != kTrayOne) return true;
  ToFixedPaperId(fContext, &id);
  return !GFormToTrayFeature(fContext).IsFormUnavailable(id, tray);
}

void GTrayMediaRule::Check(const GKeyList& changed, int32_t all) {
  GSettingsAccessor settings = fContext->Settings();
  // Asks the settings and not the changed list, and covers all three sources, whichever of them is
  // in conflict.
  auto sourceChanged = [&] {
    return settings.HasChanged(kFirstSource) || settings.HasChanged(kOtherSource) ||
           settings.HasChanged(kBackSource);
  };

  // 1. The first page's tray must be installed.
  if (all == 1 ||
      AnyChanged(changed, {kOptionalSource, kFirstSource, kOtherSource, kEnvelopeFeeder})) {
    // A tray list that cannot be read leaves the source as it is. Otherwise a first source missing
    // from the list becomes kByForm.
    std::vector<int16_t> trays;
    if (GFormToTrayFeature(fContext).ListTrays(&trays, nullptr) &&
        std::find(trays.begin(), trays.end(), Int(fContext, kFirstSource)) == trays.end())
      Set(fContext, kFirstSource, kByForm);
  }

  // 2. The plain-paper tray takes plain paper only.
  uint32_t source = 0, type = 0;
  // Picks one pair of source and type, the first with a change. If the first and the other pages
  // both changed, the first pair is examined; if no pair changed, source stays 0 and the step is
  // skipped.
  if (AnyChanged(changed, {kFirstSource, kFirstType}))
    source = kFirstSource, type = kFirstType;
  else if (AnyChanged(changed, {kOtherSource, kOtherType}))
    source = kOtherSource, type = kOtherType;
  else if (AnyChanged(changed, {kBackSource, kBackType}))
    source = kBackSource, type = kBackType;
  // Reads the settings on each call, so it can be repeated after a dialog. It needs a nonzero
  // source, which the caller tests first.
  auto typeConflicts = [&] {
    return Int(fContext, source) == kPlainTray && !IsPlain(Text(fContext, type));
  };
  // A tray the user chose is refused; else the user may let the source
  // move to Tray 1, unless the tray is locked.
  // One conflict, asked once a run: the rule's own move of a source must
  // not read as the user's choice in the next pass.
  auto explain = [&](uint32_t refused, uint32_t locked, uint32_t offer, uint32_t conflict) {
    // The order matters: a source change is refused first, then a locked source, and only then is
    // a move offered. The last argument ties the boxes together, so 5203, 5204 and 5103 all count
    // as conflict 5105.
    if (sourceChanged()) {
      if (AskOnce(refused, false, conflict)) fContext->RevertChanges();
    } else if (IsValueListed(kFirstSource)) {
      if (AskOnce(locked, false, conflict)) fContext->RevertChanges();
    } else if (AskOnce(offer, true, conflict) == IDCANCEL) {
      fContext->RevertChanges();
    }
  };
  if (source && typeConflicts()) {
    explain(IsValueListed(kFirstType) ? 5203 : 5105, 5204, 5103, 5105);
    // An undo may have removed the conflict. If it remains, for example because the offer was
    // accepted, the source moves to Tray 1.
    if (typeConflicts()) Set(fContext, source, kTrayOne);
  }

  // 3. The size must fit the trays it is fed from.
  if (all == 1 || AnyChanged(changed, {kPaperSize, kFirstSource, kOtherSource, kBackSource,
                                       kPrintOn, kPrintOnSize})) {
    auto fits = [&](uint32_t key) {
      return SizeFitsTray(DocumentSize(fContext), Int(fContext, key));
    };
    // The other and back sources can cause a misfit only while kDiffFirst is 1.
    const bool misfit = !fits(kFirstSource) || (Int(fContext, kDiffFirst) == 1 &&
                                                (!fits(kOtherSource) || !fits(kBackSource)));
    if (misfit) {
      explain(5106, 5205, 5104, 5106);
      // Each source is tested afresh, because an undo in explain may have brought back a size or
      // tray that fits.
      for (uint32_t key : {kFirstSource, kOtherSource, kBackSource})
        if (!fits(key)) Set(fContext, key, kTrayOne);
    }
  }
}

// --- Shared tray types -------------------------------------------------------

void GSharedTrayTypeRule::Check(const GKeyList&, int32_t) {
  const int16_t tab = CurrentPaperTab(fContext);
  // Applies to tab 1, and to tab 2 when kBackCoverChoice is 2; elsewhere the state and message are
  // left alone.
  if (tab != 1 && !(tab == 2 && Int(fContext, kBackCoverChoice) == 2)) return;
  const bool locked = IsValueListed(kFirstType);
  const int16_t first = Int(fContext, kFirstSource), other = Int(fContext, kOtherSource);
  // The page group of the tab shares the tray of group `from`: its type
  // follows, unless the type is locked and differs.
  auto share = [&](uint32_t from, uint32_t to, uint32_t lockedBox, int result) {
    // Equal types return result at once, locked or not. A differing type is copied when unlocked;
    // when locked, the user may be asked, the change undone, and 0 returned so that no sharing
    // message follows.
    const std::string type = Text(fContext, from);
    if (Text(fContext, to) == type) return result;
    if (locked) {
      if (AskOnce(lockedBox, false)) fContext->RevertChanges();
      return 0;
    }
    SetText(fContext, to, type);
    return result;
  };
  int result = 0;
  int16_t message = 0;
  if (tab == 2) {
    // The first source is compared before the other one. If all three use the same tray, the back
    // type follows kFirstType and the message is 5164, not 5162.
    const int16_t back = Int(fContext, kBackSource);
    if (back == kByForm)
      result = 0;
    else if (back == first)
      result = share(kFirstType, kBackType, 5210, 1);
    else if (back == other)
      result = share(kOtherType, kBackType, 5211, 2);
    message = result == 1 ? 5164 : result == 2 ? 5162 : 0;
  } else {
    // Two sources set to kByForm do not count as sharing a tray, although their values are equal.
    if (other != kByForm && other == first) result = share(kFirstType, kOtherType, 5209, 1);
    message = result == 1 ? 5161 : 0;
  }
  // The lock text replaces the sharing message, and is raised even when no tray is shared.
  if (locked) message = 5200;
  if (message)
    Raise(static_cast<uint32_t>(message));
  else
    SetMessage(fContext, fState + 1, 0);
}

// --- Black ink ---------------------------------------------------------------

void GBlackInkRule::Check(const GKeyList& changed, int32_t all) {
  // Black ink only needs plain paper and one-sided printing. The setting is cleared when a
  // relevant key changed or on a full pass, while the state is raised on each pass in which the
  // limit holds.
  const bool plain = IsPlain(Text(fContext, kFirstType));
  const bool twoSided = Int(fContext, kDuplex) != 0;
  if ((all == 1 || AnyChanged(changed, {kBlackInkOnly, kDuplex, kFirstType})) &&
      Int(fContext, kBlackInkOnly) != 0 && (!plain || twoSided))
    Set(fContext, kBlackInkOnly, 0);
  const bool unit = Int(fContext, kDuplexUnit) != 0;
  int16_t message = 0;
  if (!plain || (unit && twoSided)) {
    RaiseValue(fState, 1);
    // Two-sided printing with the unit at 1 outranks the paper type: a glossy type printed on both
    // sides gives 14104, and on one side 5171.
    message = Int(fContext, kDuplexUnit) == 1 && twoSided ? 14104 : 5171;
  }
  SetMessage(fContext, 0x400000CB, message);
}

// --- Margins -----------------------------------------------------------------

namespace {
constexpr uint32_t kEmulateState = 0x4000008B, kSymmetricalState = 0x4000008E;
}

void GMarginsRule::Reset() {
  ResetValue(kEmulateState);
  ResetValue(kSymmetricalState);
}

void GMarginsRule::HideBoth() {
  RaiseValue(kEmulateState, 2);
  RaiseValue(kSymmetricalState, 2);
}

void GMarginsRule::Recompute() {
  // States and messages are cleared first, so a limit from the previous settings cannot survive.
  // Off tab 0 the method ends there, and the callers hide both controls.
  Reset();
  SetMessage(fContext, kEmulateState + 1, 0);
  SetMessage(fContext, kSymmetricalState + 1, 0);
  if (CurrentPaperTab(fContext) != 0) return;
  // Two-sided printing limits both controls. Otherwise whichever margin option is on limits the
  // other; should both be on, kEmulateMargins wins because it is tested first.
  if (Int(fContext, kDuplex) != 0 && Int(fContext, kDuplexUnit) == 1) {
    SetMessage(fContext, kEmulateState + 1, 14104);
    SetMessage(fContext, kSymmetricalState + 1, 14104);
    RaiseValue(kEmulateState, 1);
    RaiseValue(kSymmetricalState, 1);
  } else if (Int(fContext, kEmulateMargins) != 0) {
    SetMessage(fContext, kSymmetricalState + 1, 5167);
    RaiseValue(kSymmetricalState, 1);
  } else if (Int(fContext, kSymmetricalMargins) != 0) {
    SetMessage(fContext, kEmulateState + 1, 5166);
    RaiseValue(kEmulateState, 1);
  }
}

void GMarginsRule::Prepare() {
  Recompute();
  if (CurrentPaperTab(fContext) != 0) HideBoth();
}

void GMarginsRule::Check(const GKeyList& changed, int32_t) {
  // A single branch runs per pass, and a change of a margin option goes before a change of tab or
  // of two-sided printing.
  if (AnyChanged(changed, {kSymmetricalMargins, kEmulateMargins})) {
    Recompute();
  } else if (Changed(changed, kPaperTabKey)) {
    Reset();
    if (CurrentPaperTab(fContext) == 0)
      Recompute();
    else
      HideBoth();
  } else if (AnyChanged(changed, {kDuplex, kAutoDuplexScaling})) {
    const int16_t scaling = Int(fContext, kAutoDuplexScaling);
    if (Int(fContext, kDuplexUnit) == 1 && Int(fContext, kDuplex) != 0) {
      // With both sides on, the scaling choice dictates the margins: 1 turns symmetrical margins
      // on, 0 turns them off, and emulation goes off in both cases. Other values change nothing.
      if (scaling == 1) {
        Set(fContext, kSymmetricalMargins, 1);
        Set(fContext, kEmulateMargins, 0);
      } else if (scaling == 0) {
        Set(fContext, kSymmetricalMargins, 0);
        Set(fContext, kEmulateMargins, 0);
      }
    } else if (scaling != 0) {
      Recompute();
    } else {
      // Undoes what turning both sides on did: GDuplexMediaRule then set kAutoDuplexScaling to 0,
      // so on turning them off that 0 leads here and becomes 1 again.
      Set(fContext, kSymmetricalMargins, 0);
      Set(fContext, kAutoDuplexScaling, 1);
    }
  }
}

// --- Print quality by media type ---------------------------------------------

void GMediaQualityRule::Apply() {
  constexpr uint32_t kBest = 0x40000082, kPhotoOne = 0x400000C1, kPhotoTwo = 0x400000C4;
  // Cleared before raising, since the limits of the previous media type must not add to those of
  // the new one.
  for (uint32_t key : {kBest, kFastState, kFastNormalState, kNormalState, kPhotoOne, kPhotoTwo})
    ResetValue(key);
  const std::string type = Text(fContext, kFirstType);
  const bool photo = type == "AurPhotoGloss" || type == "PhotoGloss" ||
                     type == "DyeLocPhotoGloss" || type == "APLPhotMatte" || type == "APLPhotGlos";
  const bool transparency = type == "AurPLTrans" || type == "AurIJTrans";
  GQualityLevelFeature quality(fContext);
  // Depends on the current quality as well as the type, which is why Check also runs Apply when
  // kQuality changes.
  const int16_t best = type == "AurIJTrans" && quality.GetQuality() == 1 ? 5305 : 0;
  // Transparencies allow the fast level but not the fast-normal one: "AurPLTrans" gives 0 for fast
  // and 5171 for fastNormal, while a photo type gives 5171 for both.
  const int16_t fastNormal = IsPlain(type) ? 0 : 5171;
  const int16_t fast = IsPlain(type) || transparency ? 0 : 5171;
  SetMessage(fContext, kBest + 1, best);
  RaiseValue(kBest, best ? 2 : 0);
  SetMessage(fContext, kFastState + 1, fast);
  RaiseValue(kFastState, fast ? 1 : 0);
  SetMessage(fContext, 0x400000F5, fastNormal);
  RaiseValue(kFastNormalState, fastNormal ? 1 : 0);
  SetMessage(fContext, kNormalState + 1, 0);
  RaiseValue(kNormalState, 0);
  RaiseValue(kPhotoOne, photo ? 0 : 1);
  RaiseValue(kPhotoTwo, photo ? 0 : 1);
  // A choice that became unavailable moves to an allowed one.
  quality.SetQuality(quality.GetQuality());
  // The photo mode is written back in the same way, after kPhotoOne and kPhotoTwo have received
  // their states.
  GPhotoPrintingFeature photoModes(fContext);
  photoModes.SetMode(photoModes.GetMode());
}

void GMediaQualityRule::Check(const GKeyList& changed, int32_t) {
  if (AnyChanged(changed, {kFirstType, kQuickSetName, kQuality, kPhotoMode})) Apply();
}

// --- Raster modes of the PCL 5e device ---------------------------------------

namespace {
constexpr uint32_t kPageRaster = 0x400000E8, kGraphicsRaster = 0x400000EB;
constexpr uint32_t kTextBlack = 0x400000EE;
}  // namespace

void GRasterModeRule::Prepare() {
  for (uint32_t key : {kPageRaster, kGraphicsRaster, kTextBlack}) ResetValue(key);
}

void GRasterModeRule::Check(const GKeyList& changed, int32_t all) {
  if (all != 1 && !AnyChanged(changed, {kNUp, kWatermarkName, kRenderMode, kScale, kPatternScaling,
                                        kTrueTypeBitmaps, kDryTime, kTextAsBlack}))
    return;
  const int16_t mode = Int(fContext, kRenderMode);
  const bool textBlack = Int(fContext, kTextAsBlack) == 1;
  const bool nUp = PagesPerSheet(fContext) != 1,
             watermark = !Text(fContext, kWatermarkName).empty();
  const bool scaled = Scale(fContext) != 100, booklet = Int(fContext, kBooklet) != 0;
  const bool printOn = Int(fContext, kPrintOn) != 0;
  int16_t m1 = 0, m2 = 0;
  if (mode == 3 || mode == 2) {
    // In modes 2 and 3 a conflicting layout resets the mode to 0, and no state or message is set
    // in this pass.
    if (nUp || watermark || scaled || booklet || printOn) {
      Set(fContext, kRenderMode, 0);
    } else if (mode == 3) {
      // Mode 3 and kTextAsBlack exclude each other: the mode clears the option and limits its
      // control here, and in the other modes the option limits kPageRaster.
      Set(fContext, kTextAsBlack, 0);
      RaiseValue(kTextBlack, 1);
      m1 = m2 = 14123;
    } else if (textBlack) {
      RaiseValue(kPageRaster, 1);
      m1 = 14120;
    }
  } else {
    // The first layout option that is on supplies the text: several pages per sheet together with
    // a watermark give 14122. Here the mode stays and both raster choices are limited.
    const int16_t message = nUp         ? 14122
                            : watermark ? 14121
                            : scaled    ? 14124
                            : booklet   ? 5115
                            : printOn   ? 5135
                                        : 0;
    if (message) {
      RaiseValue(kPageRaster, 1);
      RaiseValue(kGraphicsRaster, 1);
      m1 = m2 = message;
    } else if (textBlack) {
      RaiseValue(kPageRaster, 1);
      m1 = 14120;
    }
  }
  // m1 goes to the text and page choices, m2 to the graphics choice. A zero writes nothing, so a
  // stored message stays.
  if (m1) {
    SetMessage(fContext, kTextBlack + 1, m1);
    SetMessage(fContext, kPageRaster + 1, m1);
  }
  if (m2) SetMessage(fContext, kGraphicsRaster + 1, m2);
}

// --- Form-to-tray assignments ------------------------------------------------

void GFormToTrayRule::Prepare() {
  GFormToTrayDatabase* database = Database(fContext);
  // Check relies on this flag, so Prepare must run first. A missing database counts as having no
  // assignments.
  fHasAssignments = database && database->HasAssignments();
}

void GFormToTrayRule::Check(const GKeyList& changed, int32_t all) {
  if (!fHasAssignments) return;
  // Sources are forced before the test of changed keys, so with assignments present no pass leaves
  // another tray selected.
  Set(fContext, kFirstSource, kByForm);
  const bool different = Int(fContext, kDiffFirst) == 1;
  if (different) {
    Set(fContext, kOtherSource, kByForm);
    RaiseValue(kOtherSourceState, 1);
  }
  RaiseValue(kFirstSourceState, 1);
  if (all != 1 && !AnyChanged(changed, {kFirstType, kOtherType, kPaperSize, kPrintOn, kPrintOnSize,
                                        kDiffFirst}))
    return;
  GFormToTrayDatabase* database = Database(fContext);
  if (!database) return;
  int16_t size = DocumentSize(fContext);
  // A size without an assignment is replaced by the first assigned form. kPrintOn is cleared with
  // it, or DocumentSize would go on returning kPrintOnSize instead of the new kPaperSize.
  if (!database->HasForm(size)) {
    size = database->FirstAssignedForm();
    if (Int(fContext, kPrintOn) == 1) Set(fContext, kPrintOn, 0);
    Set(fContext, kPaperSize, size);
  }
  std::vector<uint32_t> types{kFirstType};
  if (different) types.insert(types.end(), {kOtherType, kBackType});
  for (uint32_t key : types) {
    // Runs after the size is settled, because the assigned types are looked up for that size.
    if (database->HasFormAndType(size, TypeForMediaKey(Text(fContext, key)))) continue;
    // "Plain" serves unless MediaKeyForType writes another key over it.
    std::string replacement = "Plain";
    MediaKeyForType(database->GetTypeForForm(size), &replacement);
    SetText(fContext, key, replacement);
  }
}

// --- The administrator's locks -----------------------------------------------

namespace {
constexpr uint32_t kDuplexState = 0x4000001C, kSourceLock = 0x400000CD;
constexpr uint32_t kGrayscaleState = 0x400000BC;
}  // namespace

void GAdminLockRule::Prepare() {
  // The two literal ids are the messages of the states below: 0x400000BC plus one is 0x400000BD,
  // and 0x400000CD plus one is 0x400000CE.
  for (uint32_t message :
       {uint32_t{0x400000BD}, uint32_t{0x400000CE}, kTypeTipMessage, kDuplexState + 1})
    SetMessage(fContext, message, 0);
  for (uint32_t state : {kGrayscaleState, kSourceLock, kTypeState, kTypeTipState, kDuplexState})
    ResetValue(state);
}

void GAdminLockRule::Check(const GKeyList&, int32_t) {
  // The list names locked settings by key number, so an entry of 253 locks kDuplex. Without a list
  // nothing is locked, and the states stay as Prepare left them.
  MPersistentObject* list = fContext->Settings().FindComposite(kvkeys::kLockedFeatures);
  if (!list) return;
  for (std::unique_ptr<GIterator> it = list->CreateIterator(); it->Next();) {
    auto* value = dynamic_cast<GValueAttribute*>(it->Current());
    // Entries of another class are skipped, as they carry no key number to compare.
    if (!value) continue;
    switch (static_cast<uint16_t>(value->GetValue())) {
      case kDuplex:
        RaiseValue(kDuplexState, 1);
        SetMessage(fContext, kDuplexState + 1, 5200);
        break;
      case kFirstSource:
        RaiseValue(kSourceLock, 1);
        SetMessage(fContext, kSourceLock + 1, 5200);
        break;
      // The type lock raises two states, and its text goes to kTypeTipMessage.
      case kFirstType:
        RaiseValue(kTypeState, 1);
        RaiseValue(kTypeTipState, 1);
        SetMessage(fContext, kTypeTipMessage, 5200);
        break;
      case kGrayscale:
        RaiseValue(kGrayscaleState, 1);
        SetMessage(fContext, kGrayscaleState + 1, 5200);
        break;
      // Locks on other settings raise nothing in this rule.
      default:
        break;
    }
  }
}
