// The page watermark: the text of the private device mode drawn over the
// page in its face, size, style and angle, filled with one of nine shade
// patterns in one of seven colours. The outline drawer sends the face once
// a job as a TrueType soft font and prints one KV-GL/2 label; the bitmap
// drawer (text beyond ASCII, a font file of 1,000,000 bytes or more, or
// one whose header would overflow its 16-bit counts) sends turned glyph
// bitmaps, cached for four angles and orientations, and places them one
// after another. The page's geometry comes from escape 3888.
#pragma once

#include <cstdint>

#include "oem/shared/oemdevmode.h"
#include "platform/unidrv/renderoem.h"

struct OemPdev;

// 1 when the page's watermark is to be drawn.
int WatermarkDue(PDEVOBJ device);
// 1 when the watermark's text must be drawn as bitmaps.
int WatermarkNeedsBitmapFont(PDEVOBJ device);
void PrintBitmapWatermark(PDEVOBJ device);
void PrintOutlineWatermark(PDEVOBJ device);

// PCL units a inch of the maximum-resolution choice.
int PclUnitResolution(uint32_t maxResolutionChoice);
// Pages a sheet as the watermark counts them (1 for a booklet printed
// two-sided by the printer).
int WatermarkPagesPerSheet(const OemPdev& pdev, const OemPrivateDevmode& dm, const DEVMODEW& pub);
// The page is the turned side of a booklet sheet.
bool BookletPageFlipped(const OemPdev& pdev, const OemPrivateDevmode& dm, const DEVMODEW& pub);
// The bitmap watermark's angle in degrees, before it is brought to 360.
float BitmapWatermarkAngle(const OemPdev& pdev, const OemPrivateDevmode& dm, const DEVMODEW& pub,
                           int pagesPerSheet);
// The outline label's direction (LB run and rise).
void OutlineLabelDirection(const OemPdev& pdev, const OemPrivateDevmode& dm, const DEVMODEW& pub,
                           int pagesPerSheet, double* run, double* rise);
