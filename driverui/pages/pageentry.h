// The pages' page-extension entries: how many pages the driver adds to a
// sheet, building them into the driver core's table, the stand-alone
// manual two-sided instructions, the teardown, and the printer's installed
// options copied into the sheet's settings.
#pragma once

#include <cstdint>

struct PageExtensionRecord;

// The mode that shows the manual two-sided instructions instead of pages.
inline constexpr uint32_t kStandAloneMode = 0x789A;

uint16_t UiInterfaceVersion();  // 2
// With no page table: the pages the sheet kind asks for (document 5, or 6
// for a colour printer; device 2 more). With one: fills the entries from
// the first index, one after another, and answers how many it filled.
uint16_t UiInitialize(PageExtensionRecord* record, uint32_t firstIndexOrMode);
// Destroys this library's page objects, the context, and frees the
// resource module; 0.
uint16_t UiDestroy(PageExtensionRecord* record);
// The printer's installed configuration into the settings' device node; 0.
uint16_t UiConfigToSettings(PageExtensionRecord* record);
uint16_t UiSettingsToConfig(PageExtensionRecord* record);  // nothing; 0
