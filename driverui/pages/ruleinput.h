// What the constraint rules read and write: settings with the rules' own
// defaults, the changed-key list, constraint pairs and the box texts.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "driverui/pages/uichangerecord.h"
#include "driverui/pages/uicontext.h"

namespace kvrules {

// A setting, or the default when the settings lack it.
inline int16_t Int(GUIContext* context, uint32_t key, int16_t absent = 0) {
  int16_t value = 0;
  return context->Settings().GetInt(key, &value) ? value : absent;
}

inline std::string Text(GUIContext* context, uint32_t key) {
  std::string text;
  context->Settings().GetString(key, &text);
  return text;
}

// A recorded write; a missing setting stays missing.
inline void Set(GUIContext* context, uint32_t key, int16_t value) {
  context->Settings().SetInt(key, value);
}

inline void SetText(GUIContext* context, uint32_t key, const std::string& value) {
  context->Settings().SetString(key, value);
}

inline bool Changed(const GKeyList& changed, uint32_t key) {
  return std::find(changed.begin(), changed.end(), key) != changed.end();
}

inline bool AnyChanged(const GKeyList& changed, std::initializer_list<uint32_t> keys) {
  return std::any_of(keys.begin(), keys.end(), [&](uint32_t key) { return Changed(changed, key); });
}

inline int16_t State(GUIContext* context, uint32_t key) {
  int16_t value = 0;
  context->Constraints().GetInt(key, &value);
  return value;
}

// The message key of a pair holds a string id.
inline void SetMessage(GUIContext* context, uint32_t key, int16_t message) {
  GSettingsAccessor states = context->Constraints();
  if (!states.SetInt(key, message)) states.AddInt(message, key);
}

// Pages per sheet reads as 1 and the scale as 100 when missing.
inline int16_t PagesPerSheet(GUIContext* context) {
  GSettingsAccessor layout = context->Settings();
  int16_t value = 0;
  return layout.GetInt(266, &value) ? value : 1;
}
inline int16_t Scale(GUIContext* context) { return Int(context, 269, 100); }

}  // namespace kvrules
