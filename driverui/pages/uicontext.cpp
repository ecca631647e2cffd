// The UI context of one property sheet.
#include "driverui/pages/uicontext.h"

#include <algorithm>

#include "driverui/pages/quickset.h"
#include "driverui/server/minihook.h"
#include "framework/object/os/gosfactory.h"
#include "framework/object/os/osversion.h"
#include "framework/object/os/unicode.h"
#include "framework/object/paper/custommediasize.h"
#include "framework/object/paper/mediapool.h"
#include "framework/object/persist/composite.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/settingkeys.h"
#include "framework/pipeline/store/setstore.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/process.h"

using namespace kvkeys;

namespace {

// The family whose systems have no updater program.
constexpr uint32_t kFamilyWithoutUpdater = 2;
// The largest int16_t, given when there is no first mode or its two resolutions differ.
constexpr int16_t kNoSquareResolution = 0x7FFF;

// A null text gives an empty string, so a name the record leaves unset can be passed on.
std::string Narrow(const char16_t* text) {
  RWCString narrow;
  ToNarrowString(text ? text : u"", narrow);
  return std::string(narrow.data(), narrow.length());
}

}  // namespace

// Without a store the configuration, mappings and defaults stay null. The settings tree remains
// the record's: the destructor releases the defaults and the Quick Set pool, but not this tree.
GUIContext::GUIContext(PageExtensionRecord* record) : fRecord(record) {
  fSettings = record->currentSettings;
  if (GUISettingsStore* store = Store()) {
    fConfiguration = store->GetConfiguration();
    fResourceMappings = store->GetResourceMappings();
    fStoreMappings = store->GetOSTrayMap();
  }
  InstallConstraints();
  if (GUISettingsStore* store = Store()) fDefaults = store->CreateDefaultSettings();
}

GUIContext::~GUIContext() {
  fRules.clear();
  fChangeLog.clear();
  fSnapshots.clear();
  StoreRelease(fDefaults);
  // Saved once, after the pages (so without the sheet's default entry); a
  // pool that cannot be written is left as it was stored.
  if (fQuickSetPoolLoaded && fQuickSetPool)
    SaveQuickSetPool(fQuickSetPool, CannotSaveSystemSettings(), Store());
  StoreRelease(fQuickSetPool);
}

// Read from the record at each call and possibly null, so callers test it first.
GUISettingsStore* GUIContext::Store() const { return fRecord->printer; }

// The store takes composite 283 out of a tree while it commits it and puts
// it back, so a tree may still hold an earlier sheet's: lookups take the
// first match, and would read that sheet's states.
void GUIContext::InstallConstraints() {
  if (!fSettings) return;
  const uint32_t key = kConstraints;
  while (MPersistentObject* old = fSettings->RemoveDescendantByKey(&key)) StoreRelease(old);
  // The loop above has emptied the tree of old ones, so exactly one composite is left and it
  // starts without states.
  fSettings->AddChild(new GAttributeComposite(&key));
}

// Hands the changed keys to each rule as one batch, then repeats with the keys that the rules' own
// writes recorded meanwhile. It ends when a pass records nothing or kMaxRulePasses is reached.
void GUIContext::RunRules(int32_t all) {
  // A rule may show a message box whose loop delivers a page message that leads back here. Keys
  // recorded by then stay in fChangedKeys for the next pass of the outer run.
  if (fRunning) return;
  fRunning = 1;
  GKeyList changed;
  // The swap leaves fChangedKeys empty, so that RecordChange can add to it while the rules read
  // the batch by reference.
  changed.swap(fChangedKeys);
  bool first = true;
  for (int pass = 0; pass < kMaxRulePasses && (!changed.empty() || (all == 1 && first)); ++pass) {
    if (first) {
      // Prepare runs once per run and for all rules before the first Check. A run without a pass
      // skips it.
      for (auto& rule : fRules) rule->Prepare();
      first = false;
    }
    // A rule must not call AddRule from here, since growing fRules would invalidate this loop's
    // iterators.
    for (auto& rule : fRules) rule->Check(changed, all);
    changed.clear();
    changed.swap(fChangedKeys);
  }
  // Keys still pending after the last allowed pass sit in the local batch and are dropped with it.
  fRunning = 0;
}

// Rules are checked in the order they were added; a null rule is ignored.
void GUIContext::AddRule(GConstraintRule* rule) {
  if (rule) fRules.emplace_back(rule);
}

void GUIContext::BeginUpdate(HWND owner) {
  // Only the outermost call takes the owner and starts a new log, so an inner update adds to the
  // log of the user action around it.
  if (fDepth++ == 0) {
    fOwner = owner;
    fChangeLog.clear();
    fChangedKeys.clear();
  }
}

// The log and the changed keys outlive the last EndUpdate and are cleared by the next outermost
// BeginUpdate, so RevertChanges still works in between. An unmatched call leaves the depth at 0.
int16_t GUIContext::EndUpdate() {
  if (fDepth > 0) --fDepth;
  if (fDepth == 0) fOwner = nullptr;
  return fDepth;
}

// Applies the records in list order. The change log is newest first, so the oldest copy is written
// last and wins: paper 1 set to 5 and then 9 logs the copies 5, 1 and ends at 1 again.
void GUIContext::ApplyChangeRecords(UIChangeList& records) {
  GSettingsAccessor target = Settings();
  for (auto& record : records) {
    // The copy is gone if an earlier call has already handed it out through Release.
    if (!record->Attribute()) continue;
    const uint32_t key = record->Key();
    // The list of custom sizes stays as it stands, so neither a revert nor a cancelled snapshot
    // brings back an earlier one.
    if (key == kCustomMediaSizes) continue;
    if (key == kQuickSetPoolKey) {
      // The held pool is a member and not looked up in the tree, so the record's copy replaces it
      // directly and changes owner.
      StoreRelease(fQuickSetPool);
      fQuickSetPool = record->Release();
      continue;
    }
    if (record->Path())
      for (uint32_t step : *record->Path()) target.Select(step);
    target.Replace(key, record->Attribute());
  }
  SetDirty(1);
}

// Clearing the changed keys as well keeps the next rule run from reacting to changes that have
// been undone.
void GUIContext::RevertChanges() {
  ApplyChangeRecords(fChangeLog);
  fChangeLog.clear();
  fChangedKeys.clear();
}

// The first message of the sheet runs all rules before the hook sees it, so the constraint states
// are in place by then.
INT_PTR GUIContext::ForwardMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!fFirstMessageSeen) {
    // Outside an update there is no owner, so the page's window is lent for this run and taken
    // back afterwards.
    const bool borrowed = fOwner == nullptr;
    if (borrowed) fOwner = window;
    RunRules(1);
    if (borrowed) fOwner = nullptr;
    fFirstMessageSeen = 1;
  }
  if (!fRecord->hook) return 0;
  return reinterpret_cast<UIPageHookFn>(fRecord->hook)(window, message, wParam, lParam, fRecord);
}

// Builds a fresh default tree, carries over the nodes that must survive, and only then swaps the
// trees. Accessors made earlier from Settings() started from the old tree, so callers need new
// ones.
void GUIContext::ReplaceWithDefaults() {
  GUISettingsStore* store = Store();
  MPersistentObject* fresh = store ? store->CreateDefaultSettings() : nullptr;
  // Without new defaults the sheet keeps its present settings and is not marked dirty.
  if (!fresh) return;
  for (uint32_t key : {uint32_t{kExtensionCurrent}, uint32_t{kSharedSettings}}) {
    auto* current = dynamic_cast<GAttribute*>(fSettings ? fSettings->FindByKey(&key) : nullptr);
    if (!current) continue;
    // The sheet's node takes in the fresh node's content and then replaces it in the fresh tree,
    // so its own values come first for lookups.
    current->Assign(dynamic_cast<GAttribute*>(fresh->FindByKey(&key)));
    fresh->ReplaceDescendantByKey(&key, current);
  }
  // The fresh tree loses its own constraint composites before the sheet's is moved in, so that one
  // remains and the rules' states survive the change.
  const uint32_t constraints = kConstraints;
  while (MPersistentObject* stale = fresh->RemoveDescendantByKey(&constraints)) StoreRelease(stale);
  if (MPersistentObject* moved =
          fSettings ? fSettings->RemoveDescendantByKey(&constraints) : nullptr)
    fresh->AddChild(moved);
  // Must follow the move above, or the constraints would be released with the old tree.
  StoreRelease(fSettings);
  fSettings = fresh;
  // The record has to follow, since it would otherwise point to the released tree.
  fRecord->currentSettings = fresh;
  SetDirty(1);
}

// Copies the attribute as it is now, so it must be called before the new value is written.
void GUIContext::RecordChange(const MPersistentObject* attribute, const GKeyPath& path) {
  if (!attribute) return;
  const uint32_t key = attribute->GetKey();
  fChangeLog.push_front(std::make_unique<UIChangeRecord>(attribute->Copy(), path));
  fChangedKeys.push_front(key);
  for (UIChangeList& snapshot : fSnapshots) {
    // A snapshot keeps the first copy of a key only: 5 changed to 6 and then 7 leaves just the 5.
    // The path is not compared.
    const bool kept = std::any_of(snapshot.begin(), snapshot.end(),
                                  [key](const auto& record) { return record->Key() == key; });
    if (!kept) snapshot.push_back(std::make_unique<UIChangeRecord>(attribute->Copy(), path));
  }
}

void GUIContext::SetDirty(int32_t dirty) { fDirty = dirty; }

void GUIContext::PushSnapshot() { fSnapshots.emplace_front(); }

void GUIContext::PopSnapshot(int32_t rollback) {
  if (fSnapshots.empty()) return;
  UIChangeList snapshot = std::move(fSnapshots.front());
  // Taken off the list before it is applied, so that changes recorded during the rollback cannot
  // enter the snapshot being read. Dropping an inner one loses nothing for the outer ones, which
  // hold their own copies.
  fSnapshots.pop_front();
  if (rollback == 1) ApplyChangeRecords(snapshot);
}

int32_t GUIContext::CannotSaveSystemSettings() const { return (fRecord->lockWord >> 2) & 1; }

// Starts the updater program where the system family has one, publishes the configuration, then
// lets the translation carry it into the settings. Without a factory or a store it returns 0
// before any of this.
int32_t GUIContext::UpdateNow() {
  GOSFactory* factory = GOSFactory::Instance();
  GUISettingsStore* store = Store();
  if (!factory || !store) return 0;
  OsVersionRecord version{};
  factory->GetOsVersion(&version);
  if (OsFamilyOf(version.platform) != kFamilyWithoutUpdater) {
    // Quoted, so that a quote or blank in a name cannot add arguments.
    const std::string program = Narrow(factory->GetModuleDirectory().data()) + "\\kvrefresh.exe";
    // For printer Corvid on LPT1: the arguments read /G /P "Corvid" /D "LPT1:".
    const std::string line = QuoteCommandArgument(program) + "  /G /P " +
                             QuoteCommandArgument(Narrow(fRecord->printerName)) + " /D " +
                             QuoteCommandArgument(Narrow(fRecord->portName));
    WinExec(line.c_str(), SW_HIDE);
  }
  // Stays 0 if the registry agent is installed but the job node asks for no update, or if the
  // session does not load.
  int32_t result = 0;
  int16_t agent = 0;
  Configuration().GetInt(kRegistryAgentInstalled, &agent);
  if (agent != 0) {
    GSettingsAccessor job = Configuration();
    if (job.Select(kJobNode) && job.Has(kRegistryAgentUpdate)) {
      // Stands at 1 while the configuration is published and goes back to 0 even if the session
      // does not load.
      factory->WritePrinterDword(store, u"KvrdbUpdateRequest", 1);
      // Lives to the end of the block, so the session is still there while the store publishes.
      std::unique_ptr<MiniInstallerHook> session(
          factory->CreateMiniInstallerHook(fRecord->printerName, nullptr));
      if (session && session->Load()) result = static_cast<int16_t>(store->PublishConfiguration(1));
      factory->WritePrinterDword(store, u"KvrdbUpdateRequest", 0);
    }
  } else {
    result = static_cast<int16_t>(store->PublishConfiguration(1));
  }
  if (fConfigToSettings) fConfigToSettings(fRecord);
  SetDirty(1);
  return result;
}

int32_t GUIContext::ApplyConfiguration() {
  GUISettingsStore* store = Store();
  int32_t result = store ? store->ApplyDeviceSettings(fSettings) : 0;
  SetDirty(1);
  return result;
}

uint32_t GUIContext::LockFlags() const { return static_cast<uint32_t>(fRecord->lockWord & 3); }

// Drops bit 1 when system settings cannot be saved: lock word 6 has flags 2 and gives 0, and 7 has
// flags 3 and gives 1.
uint32_t GUIContext::EffectiveLockFlags() const {
  uint32_t flags = LockFlags();
  if ((flags & 3) != 0 && CannotSaveSystemSettings()) flags &= ~2u;
  return flags;
}

int32_t GUIContext::LockBit3() const { return (fRecord->lockWord >> 3) & 1; }

MPersistentObject* GUIContext::GetResourceMappings() const { return fResourceMappings; }

MPersistentObject* GUIContext::GetStoreMappings() const { return fStoreMappings; }

HWND GUIContext::GetOwnerWindow() const { return fOwner; }

// Inside a nested update the answer is 0, but the flag is kept and shows again once the depth is
// back to 1.
int32_t GUIContext::IsDirty() const { return fDepth <= 1 ? fDirty : 0; }

// Passes on just the answers 1 and 2; any other value from the store becomes 0.
int32_t GUIContext::CheckPaperAtResolution(int16_t paperId) {
  GUISettingsStore* store = Store();
  int32_t answer = store ? store->IsListedFormForSettings(fSettings, paperId) : 0;
  return answer == 1 || answer == 2 ? answer : 0;
}

// A last argument of 0 makes the accessor writable; the configuration and the defaults pass 1 and
// refuse writes.
GSettingsAccessor GUIContext::Settings() { return GSettingsAccessor(fSettings, this, 0); }

GSettingsAccessor GUIContext::Configuration() { return GSettingsAccessor(fConfiguration, this, 1); }

GSettingsAccessor GUIContext::Constraints() {
  GSettingsAccessor constraints = Settings();
  MPersistentObject* composite = constraints.FindComposite(kConstraints);
  return GSettingsAccessor(composite, this, 0);
}

GSettingsAccessor GUIContext::Defaults() { return GSettingsAccessor(fDefaults, this, 1); }

std::string GUIContext::GetHelpFilePath() {
  std::string name;
  Configuration().GetString(kHelpFile, &name);
  GOSFactory* factory = GOSFactory::Instance();
  void* module = factory ? factory->GetModuleHandle() : nullptr;
  // With no module to take a folder from, the bare file name is the answer.
  if (!module) return name;
  WCHAR path[MAX_PATH + 1] = {};
  // On failure the length is 0, the text is empty and has no backslash, and the bare name is
  // returned below.
  DWORD n = GetModuleFileNameW(static_cast<HMODULE>(module), path, MAX_PATH);
  const std::string file = Narrow(std::u16string(path, n).c_str());
  const size_t cut = file.rfind('\\');
  return cut == std::string::npos ? name : file.substr(0, cut + 1) + name;
}

MPersistentObject* GUIContext::LoadQuickSetStore() {
  GOSFactory* factory = GOSFactory::Instance();
  return factory && Store() ? factory->LoadObjectByName(Store(), u"CFXQuickset", 0) : nullptr;
}

MPersistentObject* GUIContext::GetQuickSetPool(MPersistentObject* source, int32_t* existing) {
  if (existing) *existing = 1;
  // Without a source this only reports the pool held now, which may be null, and loads nothing.
  if (fQuickSetPool || !source || fQuickSetPoolLoaded) return fQuickSetPool;
  // Set before loading, so a load is tried once even if it finds nothing. The destructor saves the
  // pool only when this is set.
  fQuickSetPoolLoaded = 1;
  fQuickSetPool = LoadQuickSetPool(this);
  if (!fQuickSetPool) {
    const uint32_t key = kQuickSetPoolKey;
    fQuickSetPool = new GAttributeComposite(&key);
    if (existing) *existing = 0;
  }
  return fQuickSetPool;
}

// Looks up the form in the settings' custom list, builds its medium and stores it in the
// constraint composite. The tree owns the result, so the caller must not release it.
GMedia* GUIContext::CreateCustomMedia(int16_t formId, uint16_t xResolution, uint16_t yResolution) {
  const uint32_t listKey = kCustomMediaSizes;
  MPersistentObject* list = fSettings ? fSettings->FindByKey(&listKey) : nullptr;
  if (!list) return nullptr;
  GCustomMediaSize* size = nullptr;
  for (std::unique_ptr<GIterator> it = list->CreateIterator(); !size && it->Next();) {
    auto* candidate = dynamic_cast<GCustomMediaSize*>(it->Current());
    if (candidate && candidate->GetId() == formId) size = candidate;
  }
  if (!size) {
    // A list without this form resets the paper size to 1, whereas a missing list returns above
    // and leaves the size alone.
    Settings().SetInt(kPaperSize, 1);
    return nullptr;
  }
  GMedia* medium =
      MediumFromUserSettings(*size, fConfiguration, fSettings, xResolution, yResolution);
  if (!medium) return nullptr;
  MPersistentObject* constraints = Constraints().Composite();
  if (!constraints) {
    // No tree owns the medium yet, so it must be released here.
    StoreRelease(medium);
    return nullptr;
  }
  const uint32_t mediumKey = kCustomFormMedium;
  // The previous form's medium goes first, so one at most is stored; a pointer from an earlier
  // call must not be used after this.
  StoreRelease(constraints->RemoveDescendantByKey(&mediumKey));
  medium->SetKey(mediumKey);
  constraints->AddChild(medium);
  return medium;
}

int16_t GUIContext::GetSquareResolution() {
  const uint32_t listKey = kResolutionModes;
  MPersistentObject* list = fConfiguration ? fConfiguration->FindByKey(&listKey) : nullptr;
  std::unique_ptr<GIterator> it = list ? list->CreateIterator() : nullptr;
  // The iterator starts before the first mode, so Next has to come before Current.
  if (!it || !it->Next() || !it->Current()) return kNoSquareResolution;
  GSettingsAccessor mode(it->Current(), this, 1);
  int16_t x = 0, y = 0;
  mode.GetInt(kResolutionX, &x);
  mode.GetInt(kResolutionY, &y);
  // A mode of 600 x 600 gives 600, one of 600 x 1200 gives 0x7FFF.
  return x == y ? x : kNoSquareResolution;
}

// Uses the loose path comparison, so a record with path {1, 2} also answers for {1, 3}.
bool GUIContext::IsChangeLogged(uint32_t key, const GKeyPath& path) const {
  return std::any_of(fChangeLog.begin(), fChangeLog.end(), [&](const auto& record) {
    return record->Key() == key && UIChangeRecord::PathsEqual(record->Path(), path);
  });
}

MPersistentObject* GUIContext::GetWatermarkList() { return SettingsChild(kWatermarks); }

MPersistentObject* GUIContext::GetOutputBinNames() { return SettingsChild(kOutputBinNames); }

MPersistentObject* GUIContext::GetSettingsVersion() { return SettingsChild(kSettingsVersion); }

int16_t GUIContext::GetAutoConfigStatus() {
  const uint32_t key = kDeviceRoot;
  int16_t status = 0;
  GSettingsAccessor(fConfiguration ? fConfiguration->FindByKey(&key) : nullptr, this, 1)
      .GetInt(kAutoConfigStatus, &status);
  return status;
}

MPersistentObject* GUIContext::SettingsChild(uint32_t key) const {
  return fSettings ? fSettings->FindByKey(&key) : nullptr;
}

int32_t GUIContext::EnumPaperSizes(GFormCallback callback, void* user, int32_t checkLimits) {
  return Store() ? Store()->EnumerateFittingForms(callback, user, checkLimits, fSettings) : 0;
}

// Passes a limit flag of 1 at all times, unlike EnumPaperSizes, which leaves it to the caller.
int32_t GUIContext::EnumPaperSizesForTray(GFormCallback callback, void* user) {
  return Store() ? Store()->EnumerateAllFittingForms(callback, user, 1, fSettings) : 0;
}

int32_t GUIContext::EnumBuiltInFormNames(GFormCallback callback, void* user) {
  return Store() ? Store()->EnumerateFormDatabase(callback, user) : 0;
}

int32_t GUIContext::IsBuiltInForm(const RWWString& name) {
  return Store() ? Store()->IsFormInDatabase(name) : 0;
}

int32_t GUIContext::AddCustomForm(GCustomMediaSize* size, MPersistentObject* list) {
  return Store() ? Store()->AddCustomForm(size, list) : 0;
}

int32_t GUIContext::DeleteCustomForm(GCustomMediaSize* size, MPersistentObject* list) {
  return Store() ? Store()->RemoveCustomForm(size, list) : 0;
}

// Without a store the answer is 1, not the 0 of the other form services.
int16_t GUIContext::GetDefaultPaperSize() { return Store() ? Store()->GetLocaleSizeClass() : 1; }

// A program splitting its command line reads 2n backslashes before a quote
// as n backslashes, 2n + 1 as n and a literal quote, and other backslashes
// as they stand.
std::string QuoteCommandArgument(const std::string& text) {
  // The quotes are added even to an empty text, which would otherwise vanish as an argument.
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (char c : text) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // One backslash before a quote becomes three: two that read as one, and one that makes the
    // quote literal. Before other characters the run is copied unchanged.
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  // The closing quote comes next, so a trailing run is doubled; otherwise a name ending in a
  // backslash would turn that quote into text.
  quoted.append(backslashes * 2, '\\');
  return quoted + "\"";
}
