// The writers through which every byte of the plug-in reaches the job: the
// spool writers, the PCL writers that first leave KV-GL/2, the raster
// commands and the driver's cursor moves.
#pragma once

#include <initializer_list>

#include "oem/render/formatpcl.h"
#include "platform/unidrv/renderoem.h"

// Bytes through the device object's DrvWriteSpoolBuf; answers the count
// written (0 and ERROR_INVALID_DATA without a device object).
DWORD WriteSpool(PDEVOBJ device, const void* bytes, DWORD size);
// Bytes through the driver services of the device state; the count written.
DWORD WriteSpoolThroughServices(PDEVOBJ device, const void* bytes, DWORD size);
// Leaves KV-GL/2 when it is active, then WriteSpool; the count written.
DWORD WritePcl(PDEVOBJ device, const void* bytes, DWORD size);
// FormatPcl into a 256-byte buffer, then WritePcl; false when the command
// does not format or is not written whole.
bool WritePclFormatted(PDEVOBJ device, const char* format, std::initializer_list<PclArg> args);

// The driver's cursor moves (leaving KV-GL/2 first); the residue, 0 on failure.
INT MoveCursorX(PDEVOBJ device, INT x, DWORD flags);
INT MoveCursorY(PDEVOBJ device, INT y, DWORD flags);
// A standard variable of the driver.
bool GetStandardVariable(PDEVOBJ device, DWORD index, void* buffer, DWORD size, DWORD* needed);

// Cursor-move flags: graphics units, and send the move command.
inline constexpr DWORD kMoveXFlags = MV_GRAPHICS | MV_SENDXMOVECMD;
inline constexpr DWORD kMoveYFlags = MV_GRAPHICS | MV_SENDYMOVECMD;

// Raster presentation of StartRaster.
inline constexpr int kRasterAtCursor = 1;
inline constexpr int kRasterAtCursorScaled = 3;

bool SetCompressionMethod(PDEVOBJ device, int method);                  // ESC*b#M
bool SendRowData(PDEVOBJ device, const void* row, DWORD size);          // ESC*b#W and the row
bool StartRaster(PDEVOBJ device, int presentation);                     // ESC*r#A
bool EndRaster(PDEVOBJ device);                                         // ESC*rC
bool SendSourceSize(PDEVOBJ device, int width, int height);             // ESC*r#s#T
bool SendDestinationDecipoints(PDEVOBJ device, int width, int height);  // ESC*t#h#V
bool AssignColorIndex(PDEVOBJ device, int red, int green, int blue, int index);  // ESC*v#a#b#c#I
bool SelectForegroundColor(PDEVOBJ device, int index);                           // ESC*v0t#S
