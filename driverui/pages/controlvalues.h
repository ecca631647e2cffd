// Small helpers of the document tabs' wrappers: numbers in edits, check
// boxes, and the constraint state of a feature.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32/window/winuser.h"

class GUIContext;

// An unsigned decimal number of at most `limit` digits that fills the
// whole text, read in 64-bit arithmetic.
bool ReadDecimal(const std::u16string& text, size_t limit, int64_t* out);
std::u16string DecimalText(int64_t value);
bool IsChecked(HWND dialog, uint16_t id);
void SetChecked(HWND dialog, uint16_t id, bool on);
// The state under the key in composite 283; 0 when it is absent.
int16_t ConstraintStateOf(GUIContext* context, uint32_t key);
