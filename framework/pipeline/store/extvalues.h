// The values that extensions ask the driver for through the get-value entries
// of its interface table, job side and user interface alike, and the three
// maps that translate stored settings into the interface's codes.
#pragma once

#include <cstdint>

class MPersistentObject;
class GExtensionManager;
class GSettingsStore;
struct KVExtRecord;

// What the value providers read of an extension manager's shared block: the
// job's current settings, the command being processed (a document start,
// page start or page end, or anything else) and the page-description device.
struct GExtensionSharedBlock {
  MPersistentObject* currentSettings = nullptr;
  MPersistentObject* currentCommand = nullptr;
  MPersistentObject* device = nullptr;
  // The owning store, and the registered extensions' records and stored
  // settings by index (null and empty where none), with their count.
  GSettingsStore* store = nullptr;
  const KVExtRecord* records[4] = {nullptr, nullptr, nullptr, nullptr};
  const char* settings[4] = {"", "", "", ""};
  uint16_t settingsLength[4] = {0, 0, 0, 0};
  uint16_t count = 0;
};

// Results of ProvideExtensionValue.
inline constexpr uint16_t kExtValueOk = 0;
inline constexpr uint16_t kExtValueMissing = 1;  // source, attribute or context missing
inline constexpr uint16_t kExtValueUnknownCode = 3;
inline constexpr uint16_t kExtValueNotInUI = 4;  // paper geometry asked in the user interface

// Answers one value code for an extension. uiSettings is the current
// settings tree in the user interface and null at job time. The output is
// written only when the result is 0.
uint16_t ProvideExtensionValue(uint16_t code, uint16_t* out, MPersistentObject* uiSettings,
                               GExtensionManager* manager);
// The same, given the shared block itself (null: answers 1).
uint16_t ProvideExtensionValue(uint16_t code, uint16_t* out, MPersistentObject* uiSettings,
                               const GExtensionSharedBlock* block);

// Device-mode paper number to paper code (59 for any number not listed).
uint16_t PaperCodeOf(int32_t paperNumber);
// Tray number to tray code (a number not listed passes unchanged).
uint16_t TrayCodeOf(int32_t trayNumber);
// Media type name to media type code (exact comparison; 83 for any other).
uint16_t MediaTypeCodeOf(const char* name);
