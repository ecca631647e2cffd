// The page watermark as the page hooks call it.
#pragma once

#include "platform/unidrv/renderoem.h"

// 1 when the page's watermark is to be drawn.
int WatermarkDue(PDEVOBJ device);
// 1 when the watermark's font must be drawn as bitmaps.
int WatermarkNeedsBitmapFont(PDEVOBJ device);
void PrintBitmapWatermark(PDEVOBJ device);
void PrintOutlineWatermark(PDEVOBJ device);
