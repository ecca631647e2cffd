// Scoped access to one composite of a settings tree for the property
// pages: 16-bit values, strings and ranges by key, with every write recorded
// by the sheet's UI context. A key names the first attribute with it below
// the composite in depth-first order (each child before its descendants).
#pragma once

#include <cstdint>
#include <string>

#include "driverui/pages/uichangerecord.h"
#include "platform/rw/defs.h"

class GAttributeComposite;
class GMedia;
class GUIContext;
class MPersistentObject;

class GSettingsAccessor {
 public:
  GSettingsAccessor(MPersistentObject* composite, GUIContext* context, int32_t readOnly);

  // Moves down to the key's composite or enumeration; 1, else 0 (unchanged).
  int32_t Select(uint32_t key);
  int32_t Has(uint32_t key) const;
  // The key's attribute when its class id is the given one, else none.
  MPersistentObject* FindOfClass(uint32_t key, RWClassID classId) const;
  MPersistentObject* FindComposite(uint32_t key) const;  // composite or enumeration
  // The key's node when it holds children of its own: an attribute
  // composite, an enumeration or a plain composite (the configuration's
  // device list 90 is one).
  MPersistentObject* FindList(uint32_t key) const;

  // Absent (or of another class): out = 0 (empty), answer 0.
  int32_t GetInt(uint32_t key, int16_t* out) const;
  // 1 when the value is stored (also when it was already); 0 read-only or absent.
  int32_t SetInt(uint32_t key, int16_t value);
  // Adds a value attribute unless one with the key exists (1 either way).
  int32_t AddInt(int16_t value, uint32_t key);
  int32_t GetString(uint32_t key, std::string* out) const;
  int32_t GetString(uint32_t key, std::u16string* out) const;
  int32_t SetString(uint32_t key, const std::string& text);
  int32_t SetString(uint32_t key, const std::u16string& text);
  int32_t GetRangeMaximum(uint32_t key, int16_t* out) const;
  int32_t GetRangeMinimum(uint32_t key, int16_t* out) const;
  int32_t GetRangeValue(uint32_t key, int16_t* out) const;
  int32_t IsOfClass(uint32_t key, RWClassID classId) const;
  // The medium for the paper id: from media pool 189, or the custom form's.
  GMedia* FindMedia(int16_t paperId, int32_t orientation, uint16_t xResolution,
                    uint16_t yResolution);
  // A copy the caller owns, or none.
  MPersistentObject* CloneAttribute(uint32_t key) const;
  // The key's attribute is replaced by a copy of the given one; 1 when found.
  int32_t Replace(uint32_t key, const MPersistentObject* attribute);
  int32_t HasChanged(uint32_t key) const;
  void RecordChange(const MPersistentObject* attribute, const GKeyPath& path);

  MPersistentObject* Composite() const { return fComposite; }
  int32_t IsReadOnly() const { return fReadOnly; }

 private:
  MPersistentObject* Child(uint32_t key) const;
  int32_t GetRange(uint32_t key, int16_t* out, int which) const;

  MPersistentObject* fComposite;
  GUIContext* fContext;
  int32_t fReadOnly;
};
