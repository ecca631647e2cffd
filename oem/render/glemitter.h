// The KV-GL/2 emitter: entering the vector context, the set-up sequence,
// the command writers and the state they cache in the device state.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "oem/render/formatpcl.h"
#include "platform/ddi/winddi.h"
#include "platform/unidrv/renderoem.h"

struct PenCache;

// Enters KV-GL/2 (ESC%1B) when forced or when it is not active.
bool EnterGl(PDEVOBJ device, bool force);
// Bytes in the KV-GL/2 context, preparing it first when the output is in
// PCL. False (ERROR_INVALID_DATA) without a device state; the spool
// writer's count is not examined.
bool WriteGl(PDEVOBJ device, const void* bytes, DWORD size);
// A two-letter mnemonic, its integers separated by commas, then ";".
bool WriteGlCommand(PDEVOBJ device, const char* mnemonic, std::initializer_list<int32_t> values);
// FormatPcl into a 256-byte buffer, then WriteGl.
bool WriteGlFormatted(PDEVOBJ device, const char* format, std::initializer_list<PclArg> args);
// Makes the KV-GL/2 context ready: the pending set-up, or palette 1 and ESC%1B.
bool PrepareGl(PDEVOBJ device);
// The set-up sequence: palette 1, (the PCL side's reset), IN, the scaling,
// the line attributes, the pens, pixel placement and solid fill.
bool InitGl(PDEVOBJ device);
// InitGl when a set-up is pending.
bool RunPendingSetup(PDEVOBJ device);

// The public device mode's vertical resolution, else its print quality,
// else 600; 0 (ERROR_INVALID_DATA) without a device object or device mode.
int32_t GetDeviceResolution(PDEVOBJ device);
// Device units as millimetres in single precision.
float PixelsToMillimetres(PDEVOBJ device, int32_t units);
// A number as the millionths that FormatPcl's %f writes, rounded half away
// from zero.
int32_t Millionths(float value);

// Raster operation (MC in KV-GL/2, ESC*l#O in PCL) and PCL transparency.
bool SendRop(PDEVOBJ device, int32_t rop);
bool SetRop(PDEVOBJ device, int32_t rop);
bool SetRop3(PDEVOBJ device, uint32_t rop3);
bool SetRopFromMix(PDEVOBJ device, uint32_t mix);
// force bit 0 sends the source mode, bit 1 the pattern mode, regardless.
bool SetTransparencyModes(PDEVOBJ device, uint32_t source, uint32_t pattern, uint32_t force);

// Clip window.
bool ResetInputWindow(PDEVOBJ device, bool force);
bool SetInputWindow(PDEVOBJ device, const RECTL* rect, bool force);
bool SetClip(PDEVOBJ device, const CLIPOBJ* clip);

bool SetPixelPlacement(PDEVOBJ device, uint32_t mode, bool force);

// Pens.
bool SetPenCount(PDEVOBJ device, int32_t count, bool force);
bool SetPenColor(PDEVOBJ device, int32_t pen, uint32_t rgb);
bool SelectPen(PDEVOBJ device, int32_t pen);
bool InitPens(PDEVOBJ device);
// The pen that holds rgb in the cache, loading the least used slot on a
// miss; -1 without a cache or device state.
int32_t GetCachedPen(PDEVOBJ device, PenCache* cache, uint32_t rgb);
bool BeginRasterFill(PDEVOBJ device, int32_t number, int32_t width, int32_t height);
bool AddRasterFillPixel(PDEVOBJ device, int32_t pen);
bool EndRasterFill(PDEVOBJ device);

// Fill types.
bool SetFillType(PDEVOBJ device, uint32_t option, uint32_t type, bool force);
bool SetSolidFill(PDEVOBJ device, bool force);

// Line attributes.
bool SetLineJoin(PDEVOBJ device, uint32_t join, bool force);
bool SetLineEnd(PDEVOBJ device, uint32_t end, bool force);
bool SetMiterLimit(PDEVOBJ device, float limit, bool force);
bool SetPenWidth(PDEVOBJ device, int32_t units, bool force);
bool SetSolidLineType(PDEVOBJ device, bool force);
bool SetUserLineType(PDEVOBJ device, int32_t units, bool force);
bool BeginUserLineType(PDEVOBJ device);
// flags bit 0: a "," first; bit 1: ";" after it, else ",".
bool AddLineTypeGap(PDEVOBJ device, int32_t value, uint32_t flags);
// Joins, ends, width, miter limit and dashes of the engine's line.
bool SetLineAttributes(PDEVOBJ device, const LINEATTRS* line, XFORMOBJ* xform);

// Shapes. Run flags: bit 0 first point of a run, bit 1 its last.
bool PenUp(PDEVOBJ device, int32_t x, int32_t y);
bool PenDownPoint(PDEVOBJ device, int32_t x, int32_t y, uint32_t flags);
bool BezierPoint(PDEVOBJ device, int32_t x, int32_t y, uint32_t flags);
bool BeginPolygon(PDEVOBJ device, int32_t x, int32_t y);
bool BeginSubpolygon(PDEVOBJ device, int32_t x, int32_t y);
bool EndPolygon(PDEVOBJ device);
bool FillRectangle(PDEVOBJ device, const RECTL* rect);

// The paint of one primitive's lines or fill.
struct VectorPaint {
  int32_t kind = 1;      // 0 solid pen, 1 nothing, 2 raster pattern, 3 shaded pen
  int32_t fillMode = 0;  // 0 even-odd, 1 non-zero winding
  int32_t index = 0;
  int32_t type = 0;
  int32_t anchorX = 0;
  int32_t anchorY = 0;
};
inline constexpr int32_t kPaintSolid = 0;
inline constexpr int32_t kPaintNothing = 1;
inline constexpr int32_t kPaintPattern = 2;
inline constexpr int32_t kPaintShaded = 3;

bool MakeNoPaint(VectorPaint* paint);
bool MakeSolidLinePaint(PDEVOBJ device, VectorPaint* paint, uint32_t rgb);
bool MakeSolidFillPaint(PDEVOBJ device, VectorPaint* paint, uint32_t rgb);
bool MakeShadedFillPaint(PDEVOBJ device, VectorPaint* paint, uint32_t rgb, int32_t level);
bool ApplyFillPaint(PDEVOBJ device, const VectorPaint& paint);
bool ApplyLinePaint(PDEVOBJ device, const VectorPaint& paint);
bool FillPolygon(PDEVOBJ device, const VectorPaint& paint);
bool EdgePolygon(PDEVOBJ device, const VectorPaint& paint);

// The driver's cursor at 0 without a move command.
void ResetCursorX(PDEVOBJ device);
void ResetCursorY(PDEVOBJ device);
