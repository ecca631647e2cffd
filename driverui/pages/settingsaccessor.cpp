// The pages' settings accessor.
#include "driverui/pages/settingsaccessor.h"

#include "driverui/pages/uicontext.h"
#include "framework/object/os/unicode.h"
#include "framework/object/paper/mediapool.h"
#include "framework/object/persist/composite.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/settingkeys.h"

namespace {

// Custom forms are numbered from 0x4000 up to this one.
constexpr int16_t kLastCustomForm = 17383;
// This is 16384, so the custom range holds 1000 ids, both ends included.
constexpr int16_t kFirstCustomForm = 0x4000;

// Compares the exact class id, so an object of a derived class is refused; null stays null.
template <class T>
T* As(MPersistentObject* object) {
  return object && object->IsA() == T::StaticIsA() ? static_cast<T*>(object) : nullptr;
}

}  // namespace

// Both pointers are borrowed. The composite may be null: lookups then find nothing and writes
// answer 0.
GSettingsAccessor::GSettingsAccessor(MPersistentObject* composite, GUIContext* context,
                                     int32_t readOnly)
    : fComposite(composite), fContext(context), fReadOnly(readOnly) {}

MPersistentObject* GSettingsAccessor::Child(uint32_t key) const {
  return fComposite ? fComposite->FindByKey(&key) : nullptr;
}

// After a 0 the accessor still stands on the old composite, so a caller that ignores the answer
// goes on working in the outer scope.
int32_t GSettingsAccessor::Select(uint32_t key) {
  MPersistentObject* child = FindComposite(key);
  if (!child) return 0;
  fComposite = child;
  return 1;
}

MPersistentObject* GSettingsAccessor::FindList(uint32_t key) const {
  if (MPersistentObject* composite = FindComposite(key)) return composite;
  // The second try uses IsKindOf, so classes derived from the plain composite count here, while
  // FindComposite takes only its two exact classes.
  MPersistentObject* child = Child(key);
  return child && child->IsKindOf(MPersistentComposite::StaticIsA()) ? child : nullptr;
}

int32_t GSettingsAccessor::Has(uint32_t key) const { return Child(key) != nullptr; }

MPersistentObject* GSettingsAccessor::FindOfClass(uint32_t key, RWClassID classId) const {
  MPersistentObject* child = Child(key);
  return child && child->IsA() == classId ? child : nullptr;
}

MPersistentObject* GSettingsAccessor::FindComposite(uint32_t key) const {
  MPersistentObject* child = Child(key);
  if (!child) return nullptr;
  RWClassID id = child->IsA();
  return id == GAttributeComposite::StaticIsA() || id == GEnumAttribute::StaticIsA() ? child
                                                                                     : nullptr;
}

int32_t GSettingsAccessor::GetInt(uint32_t key, int16_t* out) const {
  // The output is overwritten even on a miss, so a default put there beforehand is lost; callers
  // choose one by the answer, as kvrules::Int does.
  auto* value = As<GValueAttribute>(Child(key));
  *out = value ? value->GetValue() : 0;
  return value != nullptr;
}

int32_t GSettingsAccessor::SetInt(uint32_t key, int16_t value) {
  if (fReadOnly || !fComposite) return 0;
  // Only the constraints composite gains missing keys on a write; elsewhere a missing setting
  // stays missing. The key added here already holds the value, so the comparison below returns 1
  // and no change is recorded.
  if (fComposite->GetKey() == kvkeys::kConstraints && !Has(key)) AddInt(value, key);
  auto* child = As<GValueAttribute>(Child(key));
  if (!child) return 0;
  if (child->GetValue() == value) return 1;
  // Recorded while the child still holds the old value. Replace puts another object in its place,
  // so the child must not be used after that.
  RecordChange(child, std::nullopt);
  // A working copy keeps the attribute's other data, and being local it needs no release, since
  // Replace stores a copy of its own.
  GValueAttribute changed(*child);
  changed.SetValue(value);
  Replace(key, &changed);
  return 1;
}

int32_t GSettingsAccessor::AddInt(int16_t value, uint32_t key) {
  if (fReadOnly || !fComposite) return 0;
  // An attribute already under the key keeps its value, and the one passed in is dropped.
  if (!Has(key)) fComposite->AddChild(new GValueAttribute(value, &key));
  return 1;
}

int32_t GSettingsAccessor::GetString(uint32_t key, std::string* out) const {
  auto* text = As<GStringAttribute>(Child(key));
  *out = text ? std::string(text->GetString().data(), text->GetString().length()) : std::string();
  return text != nullptr;
}

int32_t GSettingsAccessor::GetString(uint32_t key, std::u16string* out) const {
  std::string narrow;
  // The answer is that of the narrow lookup; a miss yields an empty wide string as well. The
  // conversion takes a C string, so it ends at the first zero character.
  int32_t found = GetString(key, &narrow);
  RWWString wide;
  ToWideString(narrow.c_str(), wide);
  *out = wide.str();
  return found;
}

int32_t GSettingsAccessor::SetString(uint32_t key, const std::string& text) {
  if (fReadOnly) return 0;
  auto* child = As<GStringAttribute>(Child(key));
  if (!child) return 0;
  // The lengths are compared first because the second test reads text.size() characters from the
  // stored string. Equal text answers 1 without recording a change.
  if (child->GetString().length() == text.size() &&
      std::string(child->GetString().data(), text.size()) == text)
    return 1;
  RecordChange(child, std::nullopt);
  GStringAttribute changed(RWCString(text.data(), text.size()), &key);
  Replace(key, &changed);
  return 1;
}

int32_t GSettingsAccessor::SetString(uint32_t key, const std::u16string& text) {
  RWCString narrow;
  ToNarrowString(text.c_str(), narrow);
  return SetString(key, std::string(narrow.data(), narrow.length()));
}

int32_t GSettingsAccessor::GetRange(uint32_t key, int16_t* out, int which) const {
  auto* range = As<GRangeAttribute>(Child(key));
  if (!range) {
    *out = 0;
    return 0;
  }
  // The index is not checked: it must be 0 for the maximum, 1 for the minimum or 2 for the value,
  // which is what the three public getters pass.
  const int16_t values[] = {range->GetMaximum(), range->GetMinimum(), range->GetValue()};
  *out = values[which];
  return 1;
}

int32_t GSettingsAccessor::GetRangeMaximum(uint32_t key, int16_t* out) const {
  return GetRange(key, out, 0);
}

int32_t GSettingsAccessor::GetRangeMinimum(uint32_t key, int16_t* out) const {
  return GetRange(key, out, 1);
}

int32_t GSettingsAccessor::GetRangeValue(uint32_t key, int16_t* out) const {
  return GetRange(key, out, 2);
}

int32_t GSettingsAccessor::IsOfClass(uint32_t key, RWClassID classId) const {
  return FindOfClass(key, classId) != nullptr;
}

GMedia* GSettingsAccessor::FindMedia(int16_t paperId, int32_t orientation, uint16_t xResolution,
                                     uint16_t yResolution) {
  // The id is a parameter because the fallback asks for another one than the caller did. Without a
  // media pool the result is null.
  auto poolMatch = [&](int16_t id) -> GMedia* {
    auto* pool = As<GMediaPool>(Child(kvkeys::kMediaSizes));
    return pool ? pool->FindMedium(id, orientation, xResolution, yResolution) : nullptr;
  };
  // Ids such as 9 or 17384 lie outside the custom range and go straight to the pool; 16384 is
  // tried as a custom form first. The orientation matters only to the pool lookup.
  if (paperId < kFirstCustomForm || paperId > kLastCustomForm) return poolMatch(paperId);
  if (GMedia* custom = fContext->CreateCustomMedia(paperId, xResolution, yResolution))
    return custom;
  // When the context supplies no medium for the custom form, paper 1 stands in for it.
  return poolMatch(1);
}

MPersistentObject* GSettingsAccessor::CloneAttribute(uint32_t key) const {
  MPersistentObject* child = Child(key);
  return child ? child->Copy() : nullptr;
}

int32_t GSettingsAccessor::Replace(uint32_t key, const MPersistentObject* attribute) {
  // Neither the read-only flag nor the change record is handled here; SetInt and SetString see to
  // both before they call this.
  return fComposite ? fComposite->ReplaceDescendantByKey(&key, attribute) : 0;
}

int32_t GSettingsAccessor::HasChanged(uint32_t key) const {
  // Asks without a key path, matching the way SetInt and SetString record their changes.
  return fContext->IsChangeLogged(key, std::nullopt);
}

void GSettingsAccessor::RecordChange(const MPersistentObject* attribute, const GKeyPath& path) {
  fContext->RecordChange(attribute, path);
}
