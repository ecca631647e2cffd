// The colour maps the printer description carries for each kind of object,
// in its OEM custom data:
//
//   [F][KVTintwise] ... [SF][<feature>]...<option>]...<command>][/SF] ... [/F]
//
// where <feature> is "<prefix>_<object type>_<map kind>" and <command>
// follows the feature's current option after any "]" and three more
// characters. A map of kind "ColorMap" writes its first four characters
// and then each further digit as one byte ("*v6W038888" is ESC*v6W with
// the bytes 0, 3, 8, 8, 8, 8); another kind writes its text as it stands.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "oem/render/oempdev.h"
#include "platform/unidrv/renderoem.h"

// The maps of the custom data's text into the device state; nothing when
// the text lacks "[F][KVTintwise]" or a "[/F]" after it.
void ParseColorMaps(OemPdev& pdev, std::u16string_view text,
                    const std::function<std::u16string(std::u16string_view feature)>& option);
// The same from the printer description, at EnablePDEV in colour mode.
void LoadColorMaps(PDEVOBJ device);

// Sends the maps of an object type ("Text", "Graphics", "Photos") unless
// they are the last type sent.
bool SendColorMap(PDEVOBJ device, std::u16string_view objectType);
bool SelectTextColorMap(PDEVOBJ device);
bool SelectGraphicsColorMap(PDEVOBJ device);
bool SelectPhotoColorMap(PDEVOBJ device);
