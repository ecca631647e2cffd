// The printer object base's side of the spooler's forms database: form
// ids, fitting forms, custom forms registered as spooler forms and the
// custom-size list of a settings tree.
#include <algorithm>
#include <cstring>

#include "driverui/server/prtbase.h"
#include "framework/object/paper/custommediasize.h"
#include "framework/object/paper/formtotraydatabase.h"
#include "framework/object/paper/mediapool.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/resourcemapping.h"
#include "framework/object/settings/settingkeys.h"
#include "platform/spool/winspool.h"

using namespace kvkeys;

namespace {

// Id of the first spooler form. Non-built-in forms are numbered by their 1-based place in
// GetForms(), so id = 0x3FFF + position: position 1 gives 0x4000, position 120 gives 0x4077.
constexpr int16_t kCustomPaper = 0x4000;
// Position exempt from the numbering above: GetFormByIndex leaves its medium at 0x4000, and
// IsFormSupported accepts it without a limit check.
constexpr int16_t kCustomPosition = 256;

int32_t DotsToMicrons(int32_t dots, uint16_t resolution) {
  return PrinterServices().DotsToMicrons(dots, resolution);
}

// A stored resolution of zero or less is replaced by 600, so callers can convert dots with the
// result without meeting a zero divisor.
void SettingsResolution(MPersistentObject* settings, uint16_t* x, uint16_t* y,
                        int16_t* orientation) {
  int16_t vx = 600, vy = 600, o = 0;
  MPersistentObject* resolution = StoreFind(settings, kResolution);
  StoreValue(resolution, kResolutionX, &vx);
  StoreValue(resolution, kResolutionY, &vy);
  StoreValue(settings, kOrientation, &o);
  *x = static_cast<uint16_t>(vx > 0 ? vx : 600);
  *y = static_cast<uint16_t>(vy > 0 ? vy : 600);
  *orientation = o;
}

// An assignment table without entries is reported as null, which EnumerateForms takes as "no tray
// filter". Passing the empty table on would reject the forms instead.
GFormToTrayDatabase* FormToTrays(MPersistentObject* settings) {
  auto* database = dynamic_cast<GFormToTrayDatabase*>(StoreFind(settings, kFormToTray));
  return database && database->HasAssignments() ? database : nullptr;
}

}  // namespace

// Compares in microns, bounds included. A zero check accepts every form before any media lookup
// takes place.
int32_t GPrinterBase::IsFormWithinLimits(const GSpoolerForm& form, uint16_t xResolution,
                                         uint16_t yResolution, int32_t orientation, int32_t check) {
  if (!check) return 1;
  // The limit media's paper sizes do not depend on the margin settings, so
  // the plain media list serves (and the current settings are not needed,
  // which are themselves built with this check).
  auto* pool = dynamic_cast<GMediaPool*>(GetMediaList());
  GMedia* smallest =
      pool ? pool->FindMedium(kSmallestMediumId, orientation, xResolution, yResolution) : nullptr;
  GMedia* largest =
      pool ? pool->FindMedium(kLargestMediumId, orientation, xResolution, yResolution) : nullptr;
  if (!smallest || !largest) return 1;  // no limits known
  int32_t minW = DotsToMicrons(smallest->GetPaperSize().cx, xResolution);
  int32_t minL = DotsToMicrons(smallest->GetPaperSize().cy, yResolution);
  int32_t maxW = DotsToMicrons(largest->GetPaperSize().cx, xResolution);
  int32_t maxL = DotsToMicrons(largest->GetPaperSize().cy, yResolution);
  int32_t w = form.fWidth, l = form.fLength;
  // The limit media were looked up for this orientation, so the form has to be turned the same way
  // before comparing. At 90 degrees a 210000 x 297000 form is tested as 297000 wide and 210000
  // long.
  if (orientation == 90 || orientation == 270) std::swap(w, l);
  return w >= minW && w <= maxW && l >= minL && l <= maxL ? 1 : 0;
}

// Builds the medium for a 1-based position in the forms list, or returns null when the position is
// out of range. The caller owns the result: a pool medium is copied, so deleting it leaves the
// pool intact.
GMedia* GPrinterBase::GetFormByIndex(int16_t position, uint16_t xResolution, uint16_t yResolution,
                                     int32_t orientation) {
  std::vector<GSpoolerForm> forms = GetForms();
  if (position <= 0 || static_cast<size_t>(position) > forms.size()) return nullptr;
  const GSpoolerForm& form = forms[position - 1];
  auto* pool = dynamic_cast<GMediaPool*>(GetMediaSizes());
  int16_t driver = 0;
  // For a built-in form the position doubles as the system paper id. If that id has no driver
  // counterpart, or the pool lacks the medium, the form is handled below by its dimensions like a
  // custom one.
  if (form.fFlags == FORM_BUILTIN && GSettingsStore::SystemIdToDriverId(position, &driver) && pool)
    if (GMedia* m = pool->FindMedium(driver, orientation, xResolution, yResolution))
      return new GMedia(*m);
  uint32_t key = 0;
  // The shorter side is passed as the width whatever the form says, so 297000 x 210000 becomes
  // 210000 x 297000. Turning is left to the orientation given to MediumFromCustomSize.
  GCustomMediaSize size(kCustomPaper, "", 3,
                        static_cast<uint32_t>(std::min(form.fWidth, form.fLength)),
                        static_cast<uint32_t>(std::max(form.fWidth, form.fLength)), &key);
  GMedia* medium =
      MediumFromCustomSize(size, GetConfiguration(), xResolution, yResolution, orientation);
  // Only the generic custom id is replaced by the form's own, so position 3 yields 0x4002. A
  // medium that came back with another paper id keeps it.
  if (medium && medium->GetPaperId() == kCustomPaper && position != kCustomPosition)
    medium->SetPaperId(static_cast<int16_t>(0x3FFF + position));
  return medium;
}

// The resolution argument holds the x and y values in that order; null stands for 600 x 600.
// Limits are checked here in any case, unlike in the enumeration, where the caller decides.
int32_t GPrinterBase::IsFormSupported(int32_t orientation, const uint16_t* resolution,
                                      int32_t customRange, int16_t position) {
  if (position == kCustomPosition) return 1;
  std::vector<GSpoolerForm> forms = GetForms();
  if (position <= 0 || static_cast<size_t>(position) > forms.size()) return 0;
  uint16_t x = resolution ? resolution[0] : 600, y = resolution ? resolution[1] : 600;
  (void)customRange;
  return IsFormWithinLimits(forms[position - 1], x, y, orientation, 1);
}

int32_t GPrinterBase::EnumerateFittingForms(GFormCallback callback, void* context,
                                            int32_t checkLimits, MPersistentObject* settings) {
  return EnumerateForms(callback, context, checkLimits, settings, FormToTrays(settings));
}

int32_t GPrinterBase::EnumerateAllFittingForms(GFormCallback callback, void* context,
                                               int32_t checkLimits, MPersistentObject* settings) {
  return EnumerateForms(callback, context, checkLimits, settings, nullptr);
}

// Returns how many forms were reported, including the one at which the callback stopped by
// returning something other than 1: a stop at the third form returns 3. With a null callback the
// loop ends at the first match, so the result is just 1 or 0.
int32_t GPrinterBase::EnumerateForms(GFormCallback callback, void* context, int32_t checkLimits,
                                     MPersistentObject* settings,
                                     const GFormToTrayDatabase* trays) {
  uint16_t x = 600, y = 600;
  int16_t orientation = 0;
  SettingsResolution(settings, &x, &y, &orientation);
  std::vector<GSpoolerForm> forms = GetForms();
  int32_t count = 0;
  for (size_t i = 0; i < forms.size(); ++i) {
    auto position = static_cast<int16_t>(i + 1);
    int16_t driver = 0;
    if (forms[i].fFlags == FORM_BUILTIN) {
      // Skipped forms still use up their position. The ids of later forms depend on the place in
      // the full list, not on the running count given to the callback.
      if (!GSettingsStore::SystemIdToDriverId(position, &driver)) continue;
    } else {
      driver = static_cast<int16_t>(kCustomPaper + position - 1);
    }
    if (!IsFormWithinLimits(forms[i], x, y, orientation, checkLimits)) continue;
    // The tray table is keyed by driver id, so this test has to follow the id computation above.
    if (trays && !trays->HasForm(driver)) continue;
    ++count;
    if (!callback || callback(count, driver, forms[i].fName.c_str(), context) != 1) break;
  }
  return count;
}

// Ids below 0x4000 go straight to the base class. Others are resolved to their form first, because
// the medium built for it may carry a different paper id, and that is the one to look up. The
// unsigned cast sends negative ids down this second path too.
int32_t GPrinterBase::IsListedForm(void* unused, int16_t driverId, int32_t orientation,
                                   uint16_t xResolution, uint16_t yResolution) {
  int16_t position = 0;
  if (static_cast<uint16_t>(driverId) < 0x4000 || !DriverIdToSystemId(driverId, &position))
    return GSettingsStore::IsListedForm(unused, driverId, orientation, xResolution, yResolution);
  std::unique_ptr<GMedia> medium(GetFormByIndex(position, xResolution, yResolution, orientation));
  int16_t paper = medium ? medium->GetPaperId() : driverId;
  return GSettingsStore::IsListedForm(unused, paper, orientation, xResolution, yResolution);
}

int16_t GPrinterBase::MapFormId(MPersistentObject* settings, int16_t driverId) {
  int16_t position = 0;
  if (driverId >= 4000 || !DriverIdToSystemId(driverId, &position)) return driverId;
  uint16_t x = 600, y = 600;
  int16_t orientation = 0;
  SettingsResolution(settings, &x, &y, &orientation);
  std::unique_ptr<GMedia> medium(GetFormByIndex(position, x, y, orientation));
  // An id for which no medium can be built is returned unchanged.
  return medium ? medium->GetPaperId() : driverId;
}

// Creates the form, or updates a user form of the same name. A name belonging to a built-in form
// is refused with 0. The info block points into the local name buffer, which must therefore
// outlive the spooler calls.
int32_t GPrinterBase::RegisterSpoolerForm(const GCustomMediaSize& size) {
  void* handle = GetPrinterHandle();
  if (!handle) return 0;
  std::u16string name(size.GetName().data(), size.GetName().data() + size.GetName().length());
  GSize32 microns = size.GetSizeInUnit(3);
  FORM_INFO_1W info{};
  info.Flags = 0;
  info.pName = name.data();
  info.Size = {static_cast<LONG>(microns.cx), static_cast<LONG>(microns.cy)};
  info.ImageableArea = {0, 0, info.Size.cx, info.Size.cy};
  for (const GSpoolerForm& form : GetForms())
    if (form.fName == name) {
      if (form.fFlags == FORM_BUILTIN) return 0;
      return SetFormW(handle, name.data(), 1, reinterpret_cast<LPBYTE>(&info)) ? 1 : 0;
    }
  return AddFormW(handle, 1, reinterpret_cast<LPBYTE>(&info)) ? 1 : 0;
}

// On success the size becomes a child of the list. Each return of 0 comes before SetId, leaving
// size and list as they were, though the form may already be registered if it isn't found
// afterwards.
int32_t GPrinterBase::AddCustomForm(GCustomMediaSize* size, MPersistentObject* list) {
  // The renderer's forms database registers nothing.
  if (PrinterServices().IsRenderer()) return 0;
  if (!size || !list || !RegisterSpoolerForm(*size)) return 0;
  std::u16string name(size->GetName().data(), size->GetName().data() + size->GetName().length());
  // The forms are read only after registration, since the id comes from the position the spooler
  // gave the new form. Zero can mean "not found" because positions start at 1.
  std::vector<GSpoolerForm> forms = GetForms();
  size_t position = 0;
  for (size_t i = forms.size(); i > 0 && !position; --i)
    if (forms[i - 1].fName == name) position = i;
  if (!position) return 0;
  size->SetId(static_cast<int16_t>(0x3FFF + position));
  size->SetChanged(1);
  if (position != 1) StoreReleaseNamesake(list, size);
  list->AddChild(size);
  return 1;
}

int32_t GPrinterBase::RemoveCustomForm(GCustomMediaSize* size, MPersistentObject* list) {
  if (PrinterServices().IsRenderer()) return 0;
  void* handle = GetPrinterHandle();
  if (!size || !handle) return 0;
  std::u16string name(size->GetName().data(), size->GetName().data() + size->GetName().length());
  if (!DeleteFormW(handle, name.data())) return 0;
  if (list) {
    // The list is rebuilt from the spooler; the caller's size goes with it.
    StoreRelease(list->RemoveDescendant(size));
    // Deleting a form moves the later ones up a place, and their ids with them: position 121
    // becomes 120, so 0x4078 becomes 0x4077. Removing the single entry would leave stale ids in
    // the list.
    RebuildCustomSizes(list, nullptr);
  }
  return 1;
}

void GPrinterBase::RebuildCustomSizes(MPersistentObject* list, MPersistentObject* settings) {
  if (!list) return;
  int16_t w = 0, l = 0;
  StoreValue(settings, kCustomWidth, &w);
  StoreValue(settings, kCustomLength, &l);
  list->RemoveAllChildren();
  uint32_t key = 0;
  // The first entry is the user-defined size from the settings. Multiplying by 100 turns the
  // stored value into microns, 2100 becoming 210000, and negative values are taken as 0.
  list->AddChild(new GCustomMediaSize(kCustomPaper, "", 3,
                                      static_cast<uint32_t>(std::max<int16_t>(w, 0)) * 100,
                                      static_cast<uint32_t>(std::max<int16_t>(l, 0)) * 100, &key));
  uint16_t x = 600, y = 600;
  int16_t orientation = 0;
  SettingsResolution(settings, &x, &y, &orientation);
  std::vector<GSpoolerForm> forms = GetForms();
  for (size_t i = 0; i < forms.size(); ++i) {
    const GSpoolerForm& form = forms[i];
    // Limits are tested unrotated, whatever orientation the settings hold. The index keeps
    // counting over skipped forms, so kCustomPaper + i below agrees with 0x3FFF + position.
    if (form.fFlags == FORM_BUILTIN || !IsFormWithinLimits(form, x, y, 0, 1)) continue;
    std::string narrow;
    for (char16_t c : form.fName) narrow.push_back(static_cast<char>(c < 0x100 ? c : '?'));
    list->AddChild(new GCustomMediaSize(static_cast<int16_t>(kCustomPaper + i), narrow.c_str(), 3,
                                        static_cast<uint32_t>(std::min(form.fWidth, form.fLength)),
                                        static_cast<uint32_t>(std::max(form.fWidth, form.fLength)),
                                        &(key = 0)));
  }
}

// The tree supplies both the list to refill and the settings for its first entry; a tree without
// the list is left alone.
void GPrinterBase::RebuildCustomSizes(MPersistentObject* tree) {
  RebuildCustomSizes(StoreFind(tree, kCustomMediaSizes), tree);
}
