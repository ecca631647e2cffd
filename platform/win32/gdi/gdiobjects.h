// The objects behind the stand-in GDI's handles (internal to the layer).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ddi/gdi/printdc.h"
#include "platform/win32/base/kernel.h"
#include "platform/win32/gdi/gdi.h"
#include "platform/win32/gdi/printertext.h"
#include "platform/win32/gdi/screenpaint.h"

namespace kvwin {

class RealFont;

class GdiObject : public KvObject {
 public:
  int fSelections = 0;  // contexts it is selected into
  bool fStock = false;  // the system's own: never deleted
  LiveGdiCount fLive;
};

class FontObject : public GdiObject {
 public:
  LOGFONTW fLogFont{};
  std::shared_ptr<RealFont> fReal;
};

class BitmapObject : public GdiObject {
 public:
  kvgdi::Image fImage;           // rows top first, RGB
  bool fMonochrome = false;      // pixels only black or white
  bool fWindowSurface = false;   // a window's pixels: in every context on it
  std::u16string fSourceModule;  // the module file a resource bitmap came from
  WORD fSourceId = 0;            // its resource number (0: a file or a made bitmap)
};

class BrushObject : public GdiObject {
 public:
  COLORREF fColour = 0;
  bool fNull = false;  // paints nothing
};

class RegionObject : public GdiObject {
 public:
  RECT fRect{0, 0, 0, 0};
};

class PenObject : public GdiObject {
 public:
  int fStyle = 0;  // PS_SOLID, PS_DOT or PS_NULL
  int fWidth = 1;
  COLORREF fColour = 0;
};

enum class DcKind { kDriver, kRecording, kMemory };

class DcObject : public KvObject {
 public:
  ~DcObject() override;
  DcKind fKind = DcKind::kMemory;
  std::u16string fPrinter;  // the spooler's spelling
  HANDLE fPrinterHandle = nullptr;
  std::unique_ptr<kvgdi::PrinterDC> fDriverDc;
  DriverText fText;  // the driver's text call and its fonts
  PrinterCaps fCaps;
  HGDIOBJ fFont = nullptr;
  HGDIOBJ fBitmap = nullptr;
  HGDIOBJ fPen = nullptr;    // none: the black pen
  HGDIOBJ fBrush = nullptr;  // none: the white brush
  HWND fWindow = nullptr;    // a window's context: its drawing is recorded
  UINT fAlign = 0;
  bool fInformation = false;  // an information context prints no document
  bool fInDoc = false;
  bool fInPage = false;
  std::u16string fDocument;
  DWORD fJob = 0;                   // the spooler's job of the document
  std::vector<std::string> fLines;  // a recording context's document so far
  LiveGdiCount fLive;
};

std::shared_ptr<DcObject> FindDc(HDC dc);
std::shared_ptr<FontObject> FindFont(HGDIOBJ object);
std::shared_ptr<BitmapObject> FindBitmap(HGDIOBJ object);
// The font selected into a context (its stock font when none was).
std::shared_ptr<FontObject> SelectedFont(DcObject& dc);

// Adds a line to a recording context's calls.
void Record(DcObject& dc, const std::string& line);

}  // namespace kvwin
