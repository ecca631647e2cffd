// What a kvsheet transcript shows beyond a control's text: the items of a
// list, and of a device mode its public fields by name and the settings its
// private part carries, by key.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/window/winuser.h"

namespace kvsheet {

// Whether the word names something that can be shown: a public field
// ("dmPaperSize", "dmDefaultSource", "dmPrintQuality", "dmColor", "dmDuplex",
// "dmYResolution", "dmCollate", "dmScale", "dmFormName"), a settings key
// ("260"), or a path of keys ("379/1112": the first 1112 below the first
// 379).
bool IsShownName(const std::string& word);

// "  items <id>: ..." with the texts of a combo box's or list box's items in
// their order, the selected one marked with "*"; "none" without the control.
std::string DescribeItems(HWND target, int id);

// One line a name, indented: the field's or setting's value in the device
// mode of the installed printer (a value as its number, a text quoted, a
// list as the values or first texts of its entries), or "none".
std::string DescribeDevMode(const std::u16string& printer, const std::vector<uint8_t>& dm,
                            const std::vector<std::string>& names);

// The same for settings keys in what the printer stores apart from the
// device mode: its device settings, then its shared settings (the
// watermark pool).
std::string DescribeStored(const std::u16string& printer, const std::vector<std::string>& names);

}  // namespace kvsheet
