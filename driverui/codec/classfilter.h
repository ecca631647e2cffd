// Restores objects of a settings tree from outside bytes (a device mode an
// application handed over) while letting the class factory build only the
// classes that a settings tree can hold: attributes, their composites and
// the value classes of the settings-tree stream. Any other class id in the
// stream ends the read before the object is created.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/rw/defs.h"

class MPersistentObject;
class RWvistream;

// True for the classes a settings tree may hold.
bool IsSettingsTreeClass(RWClassID id);

// One object reference in the generic persistence (kind 0 portable text,
// 1 binary) from data; the bytes consumed go to *used. Null when the bytes
// do not hold one, or when they name a class outside the settings classes.
MPersistentObject* ReadSettingsObject(const uint8_t* data, size_t size, int kind, size_t* used);
