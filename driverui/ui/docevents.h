// The document events of the user-interface library: what the library
// keeps for each device context an application makes on the printer, the
// device-mode copy handed to the engine around the context's creation, the
// records of the two private escapes it sends the renderer, the user-name
// rules and the watermark's colour, angle and position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/spool/winddiui.h"

// The spooler's document events (the low 16 bits of the event word).
enum : int {
  kDocEventCreateDCPre = 1,
  kDocEventCreateDCPost = 2,
  kDocEventResetDCPre = 3,
  kDocEventResetDCPost = 4,
  kDocEventStartDoc = 5,
  kDocEventStartPage = 6,
  kDocEventEndPage = 7,
  kDocEventEndDoc = 8,
  kDocEventAbortDoc = 9,
  kDocEventDeleteDC = 10,
  kDocEventEscape = 11,
  kDocEventEndDocPost = 12,
  kDocEventStartDocPost = 13,
};

// The input of the create-DC events: driver, device, the application's
// device mode and whether the context is an information context.
struct CreateDCEventInput {
  const char16_t* driver;
  const char16_t* device;
  DEVMODEW* devMode;
  BOOL informationContext;
};

// The input of the reset-DC events: the new device mode, then the old.
struct ResetDCEventInput {
  DEVMODEW* devMode;
  DEVMODEW* oldDevMode;
};

// The private escapes' codes and the two 12-byte records' kind tags, the
// same values as the renderer's.
constexpr uint32_t kEscAppDescription = 0x303EB8E7, kEscJobText = 0x303EB8E8,
                   kEscAppInfo = 0x303EB8E9, kEscDomainName = 0x303EB8EB,
                   kEscComputerName = 0x303EB8EC, kEscWatermarkState = 0x303EB8ED,
                   kEscManualDuplexMark = 0x303EB8EE, kEscUserName = 0x303EB8EF,
                   kEscOsInfo = 0x303EB8F0, kEscJobUuid = 0x303EB8F1, kEscFileName = 0x303EB8F9;

// Sends one escape on an application's device context; answers the
// renderer's answer. The library's sender reaches the context's driver;
// tests put their own in its place (null restores it).
using UiEscapeSender = int (*)(HDC dc, uint32_t escape, const void* in, size_t inSize, void* out,
                               size_t outSize);
void SetUiEscapeSender(UiEscapeSender sender);
// The library's own sender: ExtEscape on the context.
int UiGdiSendEscape(HDC dc, uint32_t escape, const void* in, size_t inSize, void* out,
                    size_t outSize);
int UiSendEscape(HDC dc, uint32_t escape, const void* in, size_t inSize, void* out, size_t outSize);
// A narrow text with its terminating zero.
int UiSendText(HDC dc, uint32_t escape, const std::string& text);

// "OS Info: " (with "WinNT Kernel;" for NT 4 and before), then
// major "." minor ";" build (low 16 bits) ";".
std::string OsInfoText(uint32_t platformId, uint32_t major, uint32_t minor, uint32_t build);
// A new random (version 4) identifier as text: 36 characters.
std::string NewUuidText();
constexpr uint32_t kWatermarkStateTag = 0x4B565753, kManualDuplexTag = 0x4B564D44;

struct EscapeRecord12 {
  uint8_t bytes[12];
};
// {tag, 1 before the text / 0 after it, the text colour}, little-endian.
EscapeRecord12 WatermarkStateRecord(uint32_t before, uint32_t colour);
// {tag, mode, 0}.
EscapeRecord12 ManualDuplexMarkRecord(uint32_t mode);

// The copy of the application's device mode made at CREATEDCPRE and
// RESETDCPRE: exactly dmSize + dmDriverExtra bytes are read, the buffer
// holds at least 264. When `stamp`, offset 256 gets the application's flag
// word (u32) and offset 260 the time-zone bias in minutes (i16).
std::vector<uint8_t> CopyEventDevMode(const DEVMODEW& dm, bool stamp, uint32_t appFlags,
                                      int16_t bias);

// The default user-name rule: a to z upper case, the name ends at the first
// character below 32, above 126 or a double quote, at most 16 characters.
// An empty result takes `untitled` by the same rule, or `fallback` when
// `untitled` holds a character the rule stops at.
std::u16string CleanUserName(const std::u16string& name, const std::u16string& untitled,
                             const std::u16string& fallback);
// The configured rule: every character the table does not allow becomes
// "~"; an empty name is `untitled`, a name with no allowed character is
// `fallback`; at most 16 characters.
std::u16string FilterUserName(const std::u16string& name, const std::u16string& table,
                              const std::u16string& untitled, const std::u16string& fallback);
// The allowed-character test: the table is a sorted list of ranges, two
// characters (first, last) each; an odd last character is ignored.
bool IsCharacterAllowed(const std::u16string& table, char16_t c);

// The watermark's text colour (a COLORREF) from its shade and components.
uint32_t WatermarkColour(uint32_t shade, uint32_t red, uint32_t green, uint32_t blue, bool grey);

// The watermark's angle in degrees for its angle mode on a page of
// horzres × vertres pixels.
double WatermarkAngle(uint32_t mode, int32_t custom, int32_t horzres, int32_t vertres);
// Where the text starts so that its centre falls on the page's centre.
struct WatermarkPoint {
  int32_t x;
  int32_t y;
};
WatermarkPoint WatermarkPosition(double degrees, int32_t width, int32_t height, int32_t horzres,
                                 int32_t vertres);

// Whether the page count P and copies K of a document ask for the
// manual-duplex prompt: P ≠ 1 and (P / K > 1 or P / K = 1 with P mod K ≠ 0),
// integer division, a K of 0 counting as 1.
bool ManualDuplexByCount(uint32_t pages, uint32_t copies);

// The watermark a document draws: its text and font, colour and angle.
struct WatermarkDraw {
  std::u16string text;
  std::u16string face;
  int32_t charSet = 0;
  int32_t weight = 0;
  bool italic = false, underline = false, strikeOut = false;
  int32_t points = 0;
  int32_t escapement = 0;
  uint32_t angleMode = 0;
  int32_t customAngle = 0;
  uint32_t colour = 0;
};

// The drawing calls the watermark needs on an application's device
// context. The library's painter reaches the context; tests record.
struct UiWatermarkPainter {
  // The page in pixels (HORZRES, VERTRES) and LOGPIXELSY.
  virtual bool PageSize(HDC dc, int32_t* horzres, int32_t* vertres, int32_t* dpiY) = 0;
  // Selects the font (height in pixels, angle in tenths of a degree) and
  // colour; answers the text's extent.
  virtual bool Prepare(HDC dc, const WatermarkDraw& draw, int32_t height, int32_t tenths,
                       int32_t* width, int32_t* textHeight) = 0;
  // Draws the text at (x, y), clipped to the page, and restores the context.
  virtual bool Draw(HDC dc, const WatermarkDraw& draw, int32_t x, int32_t y) = 0;
  virtual ~UiWatermarkPainter() = default;
};
// Null restores the library's own painter, which draws with the context's
// GDI calls.
void SetUiWatermarkPainter(UiWatermarkPainter* painter);
UiWatermarkPainter* UiPainter();
UiWatermarkPainter& UiGdiPainter();

// Draws the watermark between its two escapes; answers 1, or 0 when the
// context cannot be drawn on.
int32_t DrawWatermarkText(HDC dc, const WatermarkDraw& draw);

class GJobHookHolder;

// The timed notice dialog the job-notice thread shows (the property-sheet
// services' dialog; the library's own is GJobNoticeDialog, which UiNotice()
// answers until another is set). Each document's notice runs on a thread
// of its own, so several may be up at once: End closes only the one that
// Show was given these very texts for, when it is up.
struct UiNoticeDialog {
  virtual int32_t Show(uint32_t dialog, uint32_t timeout, const std::vector<std::u16string>& texts,
                       const std::u16string& helpFile, bool* dontShowAgain) = 0;
  virtual void End(const std::vector<std::u16string>& texts) = 0;
  virtual ~UiNoticeDialog() = default;
};
void SetUiNoticeDialog(UiNoticeDialog* dialog);
UiNoticeDialog* UiNotice();

// One document's job notice: its texts, and the user's answer.
struct JobNotice {
  std::vector<std::u16string> texts;  // owner, resource module, location, job, port, printer
  std::u16string helpFile;            // the printer's help file, beside the library
  bool dontShowAgain = false;
};

// What the library keeps for one device context from CREATEDCPRE to
// DELETEDC.
struct DocumentContext {
  std::shared_ptr<GJobHookHolder> jobHook;
  HANDLE noticeThread = nullptr;  // the job-notice thread, from STARTDOCPOST
  std::shared_ptr<JobNotice> notice;
  uint32_t watermarkMode = 0;  // 0 none, 1 first page only, 2 every page
  bool grey = false;
  WatermarkDraw watermark;
  std::vector<uint8_t> devModeCopy;  // handed out at a PRE event, freed at its POST
  uint32_t pages = 0;                // STARTPAGE events since STARTDOCPOST
  uint32_t endPages = 0;             // ENDPAGE events since STARTDOC
  uint32_t copies = 0;               // read at STARTDOCPOST
};

// The PRE events' copy: the input must hold its record and the output a
// device-mode address, else -1 and nothing copied. No device mode: the
// output gets none. Answers 1.
int32_t DocumentEventPre(DocumentContext& context, int event, ULONG inSize, const void* in,
                         ULONG outSize, void* out, uint32_t appFlags, int16_t bias);
// The POST events: hands `select` the copy the PRE event made (or none) and
// frees it; a copy that is not the one handed out is never taken (`select`
// then gets none). The answer of `select`.
int32_t DocumentEventPost(DocumentContext& context, ULONG inSize, const void* in,
                          const std::function<int32_t(const uint8_t*, size_t)>& select);
