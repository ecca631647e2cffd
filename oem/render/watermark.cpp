#include "oem/render/watermark.h"

// No watermark drawer is built into the plug-in yet: no page has one due.
int WatermarkDue(PDEVOBJ) { return 0; }
int WatermarkNeedsBitmapFont(PDEVOBJ) { return 0; }
void PrintBitmapWatermark(PDEVOBJ) {}
void PrintOutlineWatermark(PDEVOBJ) {}
