// kvoemrender: the rendering plug-in as the universal driver loads it, by
// name; it exports its two COM entries and nothing else.
#include "oem/render/oemuni.h"

// The module does no work of its own when it is loaded or unloaded.
extern "C" __attribute__((visibility("default"))) BOOL DllMain(HINSTANCE, DWORD, void*) {
  return TRUE;
}
