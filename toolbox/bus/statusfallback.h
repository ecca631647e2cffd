// The status queries' fallback on the printer's device status string,
// where the PML objects give nothing: the supply levels through the "Ink
// level" cache (so that they stay available while the printer prints),
// and the flags that the S and Z values carry.
#pragma once

#include <cstdint>

#include "toolbox/bus/statusstring.h"

class CIOChannel;
class CInkLevelCache;

// The channel's device status string split into its values; false when it
// could not be read or is empty.
bool ReadDeviceStatus(CIOChannel* channel, DeviceStatusValues* values);

// The three supply layouts of the cached levels.
enum class InkLevelLayout { kSupply, kTwo, kThree };

// The fallback with cache: reads the status string (when it is empty, only
// a queued job lets the cached levels answer), writes the level text of
// its S value, reads the cache back and stores the levels into the record.
// 0 when there is neither string nor job, or the two-level layout's
// validity test fails; else 1.
int AnswerFromInkLevelCache(CIOChannel* channel, const CInkLevelCache& cache, InkLevelLayout layout,
                            uint8_t* record);

// The answers drawn from the status string alone into the zeroed record
// of query 146 (duplex unit), 147 (second tray) or 158 (trays); 0 when
// the string is empty or the id has none.
int AnswerFromDeviceStatus(CIOChannel* channel, uint16_t id, uint8_t* record);
