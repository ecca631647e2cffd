// The universal driver's option items for one sheet.
#include "platform/unidrv/uniitems.h"

#include <cstring>

#include "platform/unidrv/prcomoem.h"

// Builds the option items a plug-in sees and keeps the driver's own idea of what is selected. The
// constructor turns features into parallel arrays, where index i means the same feature
// throughout, and publishes them in fParam. The plug-in calls back through GetSetting and
// UpdateSetting, which find their KvUniItems by the owner pointer carried in this extended
// OEMUIOBJ. An accepted update changes fCurrent and then recomputes the constraint marks, so the
// marks follow accepted selections and not whatever Sel holds.
struct KvUniItems::UiObject : OEMUIOBJ {
  KvUniItems* fOwner;
};

KvUniItems::KvUniItems(std::vector<KvUniFeature> features, std::vector<KvUniConstraint> constraints,
                       std::vector<KvUniSetting> settings)
    : fFeatures(std::move(features)),
      fConstraints(std::move(constraints)),
      fSettings(std::move(settings)) {
  // All outer arrays get their final size before any address is taken. The items point into
  // fRecords, fTypes, fParams and fNames, so growing one of these later would leave dangling
  // pointers.
  const size_t n = fFeatures.size();
  fRecords.resize(n);
  fParams.resize(n);
  fNames.resize(n);
  fTypes.resize(n);
  fItems.resize(n);
  fCurrent.resize(n);
  for (size_t i = 0; i < n; ++i) {
    KvUniFeature& f = fFeatures[i];
    fRecords[i] = {{0, 0}, f.fKeyword.empty() ? nullptr : f.fKeyword.c_str()};
    fNames[i].push_back(f.fName);
    // All names are stored before the next loop takes their data(). A later push_back could move
    // the strings, and a short string keeps its characters inside the string object.
    for (const KvUniOption& o : f.fOptions) fNames[i].push_back(o.fName);
    for (size_t j = 0; j < f.fOptions.size(); ++j) {
      OPTPARAM p{};
      p.cbSize = sizeof p;
      const KvUniOption& o = f.fOptions[j];
      // An unnamed option carries its resource id in the pointer value itself. Named ones use slot
      // j + 1, because slot 0 holds the feature's name.
      p.pData = o.fName.empty() ? reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(o.fNameId))
                                : fNames[i][j + 1].data();
      fParams[i].push_back(p);
    }
    OPTTYPE& t = fTypes[i];
    t.cbSize = sizeof t;
    t.Count = static_cast<WORD>(f.fOptions.size());
    t.pOptParam = fParams[i].data();
    OPTITEM& item = fItems[i];
    item.cbSize = sizeof item;
    // A feature item leads back to its keyword record; a public item has no keyword and gets 0.
    item.UserData = f.fKeyword.empty() ? 0 : reinterpret_cast<ULONG_PTR>(&fRecords[i]);
    item.pName = fNames[i][0].empty() ? nullptr : fNames[i][0].data();
    item.Sel = f.fSelection;
    item.pOptType = f.fOptions.empty() ? nullptr : &t;
    item.DMPubID = f.fPubId;
    fCurrent[i] = f.fSelection;
  }
  fObject = std::make_unique<UiObject>();
  fObject->cbSize = sizeof(OEMUIOBJ);
  fObject->pOemUIProcs = &fProcs;
  fObject->fOwner = this;
  fProcs.DrvGetDriverSetting = &KvUniItems::GetSetting;
  fProcs.DrvUpdateUISetting = &KvUniItems::UpdateSetting;
  fParam.cbSize = sizeof fParam;
  fParam.poemuiobj = fObject.get();
  fParam.pDrvOptItems = fItems.data();
  fParam.cDrvOptItems = static_cast<DWORD>(fItems.size());
  // Must come last: it reads fCurrent and writes flags in fParams, so both have to be filled.
  ApplyConstraints();
}

KvUniItems::~KvUniItems() = default;

// The first match wins, and -1 means none. "pub:3" finds only an item with an empty keyword and
// public id 3, and an empty name matches nothing.
int KvUniItems::IndexOf(const std::string& feature) const {
  // "pub:N" names the public item of id N.
  const bool pub = feature.rfind("pub:", 0) == 0;
  for (size_t i = 0; i < fFeatures.size(); ++i) {
    const KvUniFeature& f = fFeatures[i];
    if (pub ? f.fKeyword.empty() && "pub:" + std::to_string(f.fPubId) == feature
            : !f.fKeyword.empty() && f.fKeyword == feature)
      return static_cast<int>(i);
  }
  return -1;
}

// Features take precedence over the settings without an item. A selection outside the option list,
// such as -1, gives "" as an unknown name does.
std::string KvUniItems::Current(const std::string& feature) const {
  const int i = IndexOf(feature);
  if (i < 0) {
    for (const KvUniSetting& s : fSettings)
      if (s.fKeyword == feature) return s.fValue;
    return "";
  }
  const LONG sel = fCurrent[static_cast<size_t>(i)];
  const auto& options = fFeatures[static_cast<size_t>(i)].fOptions;
  return sel >= 0 && static_cast<size_t>(sel) < options.size()
             ? options[static_cast<size_t>(sel)].fKeyword
             : "";
}

std::vector<std::string> KvUniItems::TakeLog() {
  std::vector<std::string> log;
  log.swap(fLog);
  return log;
}

BOOL KvUniItems::GetSetting(void* pci, LPCSTR feature, void* output, DWORD size, DWORD* needed,
                            DWORD* optionsReturned) {
  auto* object = static_cast<UiObject*>(static_cast<OEMUIOBJ*>(pci));
  if (!object || !feature || !needed) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  KvUniItems& self = *object->fOwner;
  // Size queries and failed lookups are counted too.
  ++self.fGetCalls;
  const std::string value = self.Current(feature);
  *needed = static_cast<DWORD>(value.size() + 1);
  // The required size and the count are set before the buffer check, so a call with no buffer
  // still learns them. The value "A4" needs 3 bytes; an unknown feature needs 1, for the NUL, and
  // reports 0 options.
  if (optionsReturned) *optionsReturned = value.empty() ? 0 : 1;
  if (!output || size < *needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(output, value.c_str(), value.size() + 1);
  return TRUE;
}

BOOL KvUniItems::UpdateSetting(void* pci, void* optItem, DWORD previous, DWORD mode) {
  auto* object = static_cast<UiObject*>(static_cast<OEMUIOBJ*>(pci));
  if (!object || !optItem) return FALSE;
  KvUniItems& self = *object->fOwner;
  auto* item = static_cast<OPTITEM*>(optItem);
  // The item is identified by its position in fItems, so the plug-in must pass a pointer into the
  // array it was given, not a copy.
  const ptrdiff_t i = item - self.fItems.data();
  if (i < 0 || static_cast<size_t>(i) >= self.fItems.size()) return FALSE;
  const KvUniFeature& f = self.fFeatures[static_cast<size_t>(i)];
  // The driver takes a selection its constraints forbid only while the
  // plug-in has lifted the mark.
  const bool forbidden =
      item->Sel >= 0 && item->Sel < static_cast<LONG>(f.fOptions.size()) &&
      (self.fParams[static_cast<size_t>(i)][static_cast<size_t>(item->Sel)].Flags &
       OPTPF_OVERLAY_WARNING_ICON);
  // Logged before the refusal returns, so refused calls appear as well. The cast to LONG shows a
  // previous selection of 0xFFFFFFFF as -1.
  self.fLog.push_back((f.fKeyword.empty() ? "public " + std::to_string(f.fPubId) : f.fKeyword) +
                      " " + std::to_string(item->Sel) + "<-" +
                      std::to_string(static_cast<LONG>(previous)) + " mode " +
                      std::to_string(mode) + (forbidden ? " refused" : ""));
  // A refusal leaves fCurrent and the marks as they were; item->Sel keeps the value the plug-in
  // put there.
  if (forbidden) return FALSE;
  self.fCurrent[static_cast<size_t>(i)] = item->Sel;
  self.ApplyConstraints();
  return TRUE;
}

// Starts from no marks, which also discards changes the plug-in made to this flag. A mark it
// lifted therefore returns after the next accepted update if its constraint still holds.
// Selections are not altered, even when one becomes forbidden.
void KvUniItems::ApplyConstraints() {
  for (auto& params : fParams)
    for (OPTPARAM& p : params) p.Flags &= static_cast<BYTE>(~OPTPF_OVERLAY_WARNING_ICON);
  for (const KvUniConstraint& c : fConstraints) {
    const int then = IndexOf(c.fThen);
    // The condition may name a plain setting, since Current falls back to those, but the target
    // must be an item.
    if (then < 0 || Current(c.fIf) != c.fIfOption) continue;
    const auto& options = fFeatures[static_cast<size_t>(then)].fOptions;
    for (size_t j = 0; j < options.size(); ++j)
      if (options[j].fKeyword == c.fOption)
        fParams[static_cast<size_t>(then)][j].Flags |= OPTPF_OVERLAY_WARNING_ICON;
  }
}
