// The device mode's print-quality and form-name lookups.
#include <memory>
#include <vector>

#include "driverui/devmode/devmode.h"
#include "framework/object/settings/association.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/resourcemapping.h"
#include "framework/object/settings/settingkeys.h"
#include "framework/pipeline/store/setstore.h"

using namespace kvkeys;

namespace {

// Translates between a print quality, a resolution and a tree's settings, and between a form's
// system id and its name, using the store's tables. The quality lookups use the quality table if
// the configuration has one and the default list otherwise, never both. Table rows are read in
// child order, so an attribute's meaning depends on whether it stands before or after the quality
// mode. Forms are linked through a driver id, sought in the store's mappings before the user
// forms. A result of 1 means found; 0 leaves the outputs as they were.
std::vector<MPersistentObject*> Children(MPersistentObject* node) {
  std::vector<MPersistentObject*> out;
  std::unique_ptr<GIterator> it = node ? node->CreateIterator() : nullptr;
  while (it && it->Next())
    if (it->Current()) out.push_back(it->Current());
  return out;
}

bool IsResolutionKey(uint32_t key) {
  return key == kResolutionX || key == kResolutionY || key == kBitDepth;
}

// Gives 0 for a null pointer or an attribute of another type, so a failed lookup can be passed
// straight in.
int16_t ValueOf(MPersistentObject* attribute) {
  auto* v = dynamic_cast<GValueAttribute*>(attribute);
  return v ? v->GetValue() : 0;
}

// A condition of a row fails when the tree holds the key with another value.
bool ConditionFails(MPersistentObject* tree, MPersistentObject* condition) {
  uint32_t key = condition->GetKey();
  MPersistentObject* mine = tree ? tree->FindByKey(&key) : nullptr;
  // A key the tree lacks does not fail the condition, and neither does a null tree.
  return mine && mine->IsNotEqualTo(condition);
}

// Gives the tree's value or string attribute of the setting's key the row's
// value or text.
void ApplySetting(MPersistentObject* tree, MPersistentObject* setting) {
  uint32_t key = setting->GetKey();
  MPersistentObject* mine = tree ? tree->FindByKey(&key) : nullptr;
  // The type of the tree's own attribute decides; a row of the other type, or a key the tree
  // lacks, changes nothing.
  if (auto* v = dynamic_cast<GValueAttribute*>(mine)) {
    if (auto* row = dynamic_cast<GValueAttribute*>(setting)) v->SetValue(row->GetValue());
  } else if (auto* t = dynamic_cast<GStringAttribute*>(mine)) {
    if (auto* row = dynamic_cast<GStringAttribute*>(setting)) t->SetString(row->GetString());
  }
}

// True when the tree's attribute of the setting's key differs from it.
bool SettingDiffers(MPersistentObject* tree, MPersistentObject* setting) {
  uint32_t key = setting->GetKey();
  MPersistentObject* mine = tree ? tree->FindByKey(&key) : nullptr;
  if (auto* v = dynamic_cast<GValueAttribute*>(mine)) {
    auto* row = dynamic_cast<GValueAttribute*>(setting);
    // A missing key or a type mismatch counts as no difference, so it cannot keep a row from
    // matching.
    return row && row->GetValue() != v->GetValue();
  }
  if (auto* t = dynamic_cast<GStringAttribute*>(mine)) {
    auto* row = dynamic_cast<GStringAttribute*>(setting);
    return row && row->GetString() != t->GetString();
  }
  return false;
}

// The default rows that carry both resolution values; the others cannot be
// told apart by resolution and are skipped.
std::vector<MPersistentObject*> DefaultRows(MPersistentObject* configuration) {
  std::vector<MPersistentObject*> rows;
  for (MPersistentObject* row : Children(StoreFind(configuration, kResolutionModes)))
    if (StoreFind(row, kResolutionX) && StoreFind(row, kResolutionY)) rows.push_back(row);
  return rows;
}

// Accepts a null out, so callers may leave out results they do not need.
void Write(int16_t* out, int16_t value) {
  if (out) *out = value;
}

}  // namespace

// With a quality table, the first row whose conditions hold and whose mode equals quality wins:
// its resolution goes to the outputs, its settings into the tree. Without one, quality is a
// position in the default list and the tree stays untouched.
int32_t GDevModeBase::ApplyPrintQuality(MPersistentObject* tree, int16_t quality, int16_t* x,
                                        int16_t* y, int16_t* depth) {
  MPersistentObject* configuration = fStore ? fStore->GetConfiguration() : nullptr;
  if (MPersistentObject* table = StoreFind(configuration, kQualityRecords)) {
    for (MPersistentObject* row : Children(table)) {
      bool chosen = false, settings = false, candidate = true;
      for (MPersistentObject* a : Children(row)) {
        if (!candidate && !chosen) break;
        const uint32_t key = a->GetKey();
        // The mode divides the row: attributes before it are conditions on the tree, those after
        // it are settings to apply.
        if (key == kQualityMode) {
          chosen = candidate && ValueOf(a) == quality;
          candidate = chosen;
          settings = true;
        } else if (IsResolutionKey(key)) {
          // Resolution values count only behind the mode, once the row is chosen, so rejected rows
          // write nothing.
          if (chosen) Write(key == kResolutionX ? x : key == kResolutionY ? y : depth, ValueOf(a));
        } else if (!settings) {
          if (ConditionFails(tree, a)) candidate = false;
        } else if (chosen) {
          ApplySetting(tree, a);
        }
      }
      if (chosen) return 1;
    }
    // A table without a fitting row ends the search; the default list is not tried.
    return 0;
  }
  std::vector<MPersistentObject*> rows = DefaultRows(configuration);
  if (rows.empty() || quality < -4 || quality > -1) return 0;
  // Maps -4..-1 to positions 0..3, capped at the last row: with two rows, -2 gives min(2, 1) = 1.
  // The row's own mode value plays no part. The check for an empty list above keeps size() - 1
  // from wrapping.
  size_t pick = std::min(static_cast<size_t>(quality + 4), rows.size() - 1);
  const uint32_t keys[3] = {kResolutionX, kResolutionY, kBitDepth};
  int16_t* outs[3] = {x, y, depth};
  // A value the row lacks leaves its output unwritten, as with a row that has no bit depth.
  for (int i = 0; i < 3; ++i)
    if (MPersistentObject* v = StoreFind(rows[pick], keys[i])) Write(outs[i], ValueOf(v));
  return 1;
}

// The reverse of ApplyPrintQuality. An exact row answers without changing the tree; failing that,
// a row that differs only in a setting is taken and its settings are written into the tree.
int32_t GDevModeBase::MatchPrintQuality(MPersistentObject* tree, int16_t x, int16_t y,
                                        int16_t* quality) {
  MPersistentObject* configuration = fStore ? fStore->GetConfiguration() : nullptr;
  if (MPersistentObject* table = StoreFind(configuration, kQualityRecords)) {
    MPersistentObject* nearest = nullptr;
    for (MPersistentObject* row : Children(table)) {
      bool matched = false, candidate = true, settings = false;
      int16_t found = 0;
      for (MPersistentObject* a : Children(row)) {
        if (!candidate && !matched) break;
        const uint32_t key = a->GetKey();
        if (key == kQualityMode) {
          matched = candidate;
          found = ValueOf(a);
          settings = true;
        } else if (key == kResolutionX || key == kResolutionY) {
          // A wrong resolution rules the row out on either side of the mode, and clearing both
          // flags ends the row at the next attribute.
          if (ValueOf(a) != (key == kResolutionX ? x : y)) matched = candidate = false;
        } else if (key == kBitDepth) {
          // The caller gives no depth, so it cannot decide a match.
          continue;
        } else if (!settings) {
          if (ConditionFails(tree, a)) candidate = false;
        } else if (matched && SettingDiffers(tree, a)) {
          matched = candidate = false;
          // Remembered, not returned, because a later row may still match exactly; among several
          // such rows the last one stays. The row is known to have the right resolution only if it
          // lists those values ahead of its settings.
          nearest = row;
        }
      }
      if (matched) {
        Write(quality, found);
        return 1;
      }
    }
    if (!nearest) return 0;
    bool settings = false;
    for (MPersistentObject* a : Children(nearest)) {
      const uint32_t key = a->GetKey();
      if (key == kQualityMode) {
        Write(quality, ValueOf(a));
        settings = true;
      } else if (settings && !IsResolutionKey(key)) {
        // Conditions before the mode are not applied, since they already held when the row was
        // examined.
        ApplySetting(tree, a);
      }
    }
    return 1;
  }
  for (MPersistentObject* row : DefaultRows(configuration)) {
    // Here the row's own mode is the answer, not its position, and a row without a mode is passed
    // over.
    MPersistentObject* mode = StoreFind(row, kQualityMode);
    if (mode && ValueOf(StoreFind(row, kResolutionX)) == x &&
        ValueOf(StoreFind(row, kResolutionY)) == y) {
      Write(quality, ValueOf(mode));
      return 1;
    }
  }
  return 0;
}

// Both overloads report nothing found and leave their arguments alone.
int32_t GDevModeBase::ReservedLookup(MPersistentObject*, int16_t, int16_t*, int16_t*, int16_t*) {
  return 0;
}
int32_t GDevModeBase::ReservedLookup(MPersistentObject*, int16_t) { return 0; }

int32_t GDevModeBase::GetFormName(MPersistentObject* tree, int16_t systemId, RWCString* name) {
  GResourceMappingList* mappings = fStore ? fStore->GetFormMappings() : nullptr;
  // Without the store's mapping list the user forms are not consulted either; past this point
  // fStore is known to be non-null.
  if (!mappings) return 0;
  if (GResourceMapping* m = mappings->FindBySystemId(static_cast<uint16_t>(systemId))) {
    auto* names = dynamic_cast<MAssociationList*>(StoreFind(tree, kFormNameList));
    // A temporary key, used to find the association by driver id.
    GValueAttribute driverId(static_cast<int16_t>(m->GetDriverId()), nullptr);
    MPersistentAssociation* a = names ? names->Find(&driverId) : nullptr;
    auto* text = a ? dynamic_cast<GStringAttribute*>(a->GetValue()) : nullptr;
    // A system id that the store maps is settled here: if the tree has no name for its driver id,
    // the user forms are not tried.
    if (!text) return 0;
    if (name) *name = text->GetString();
    return 1;
  }
  GResourceMappingList users;
  std::vector<MPersistentObject*> forms = Children(fStore->BuildUserFormMappings(&users));
  std::vector<MPersistentObject*> list = Children(&users);
  // Mappings and form names are paired by index, so both lists must be in the same order; the
  // shorter one sets the end.
  for (size_t i = 0; i < list.size() && i < forms.size(); ++i) {
    auto* m = dynamic_cast<GResourceMapping*>(list[i]);
    auto* text = dynamic_cast<GStringAttribute*>(forms[i]);
    // Compared as unsigned 16-bit values, so an id above 32767, which arrives negative, still
    // matches.
    if (!m || m->GetSystemId() != static_cast<uint16_t>(systemId) || !text) continue;
    if (name) *name = text->GetString();
    return 1;
  }
  return 0;
}

// Starts from the names in the tree: a user form that the tree does not name is not found here,
// although GetFormName can return it.
int32_t GDevModeBase::GetFormSystemId(MPersistentObject* tree, const RWCString& name,
                                      int16_t* systemId) {
  auto* names = dynamic_cast<MAssociationList*>(StoreFind(tree, kFormNameList));
  MPersistentObject* driver = nullptr;
  for (MPersistentObject* child : Children(names)) {
    auto* a = dynamic_cast<MPersistentAssociation*>(child);
    auto* text = a ? dynamic_cast<GStringAttribute*>(a->GetValue()) : nullptr;
    if (text && text->GetString().length() == name.length() && text->GetString() == name) {
      driver = a->GetKey();
      break;
    }
  }
  auto* driverId = dynamic_cast<GValueAttribute*>(driver);
  // Covers a name that was not found as well as a key that is not a value attribute.
  if (!driverId || !fStore) return 0;
  const auto id = static_cast<uint16_t>(driverId->GetValue());
  if (GResourceMappingList* mappings = fStore->GetFormMappings())
    if (GResourceMapping* m = mappings->FindByDriverId(id)) {
      Write(systemId, static_cast<int16_t>(m->GetSystemId()));
      return 1;
    }
  // Reached also when the store has no mapping list. Only the ids are needed, so the returned form
  // names are ignored.
  GResourceMappingList users;
  fStore->BuildUserFormMappings(&users);
  GResourceMapping* m = users.FindByDriverId(id);
  if (!m) return 0;
  Write(systemId, static_cast<int16_t>(m->GetSystemId()));
  return 1;
}
