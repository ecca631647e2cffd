// The maintenance services that the toolbox runs on a printer, and the
// rundll32-style entries. Texts are single-byte.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/window/winuser.h"
#include "toolbox/services/captable.h"

// One call's request, on the caller's stack.
struct CServiceRequest {
  char fPrinter[256];
  char fPort[256];
  DWORD fValue;
  HWND fParent;
  HINSTANCE fModule;
};

// The capability record of the printer's model: of its driver name, else
// (printer not found or not readable) of the first RealName; zeros for a
// driver not in the table.
ModelCapabilityRecord ReadCapabilities(const char* printer);

extern "C" {
BOOL AlignPenService(const char* printer, const char* port, DWORD value, HWND parent);
BOOL CleanPenService(const char* printer, const char* port, DWORD value, HWND parent);
BOOL PrintDiagPage(const char* printer, const char* port, DWORD value, HWND parent);
BOOL SetLCDLanguage(const char* printer, const char* port, DWORD value, HWND parent);
BOOL PrintSelfTest(const char* printer, const char* unused1, DWORD unused2, HWND parent);
BOOL CalibrateColor(const char* printer, const char* port, DWORD unused, HWND parent);
BOOL PrintInkGauge(const char* printer, const char* unused1, DWORD unused2, HWND unused3);
BOOL DisplayHardwareInfo(const char* printer, const char* text, int length, HWND parent);
BOOL DisplayCommTestResult(const char* printer, const char* text, BOOL flag, HWND parent);
BOOL DoCableTest(const char* a, const char* b, DWORD c, HWND d, DWORD e);
BOOL LaunchUrlBrowser(const char* address);
int ServiceFunctions(const void* printer, const void* port, int command, HWND parent, BOOL wide);
void PrinterService(HWND window, HINSTANCE instance, const char* commandLine, int show);
void ShowDriverInfo(HWND window, HINSTANCE instance, const char* commandLine, int show);
void LaunchToolbox(HWND window, HINSTANCE instance, const char* commandLine, int show);
}

// The driver-information page's hidden inputs from a command line: at
// most four "name=value" entries split at ';' (runs count as one, empty
// entries skipped), each cut to 259 characters, then the operating
// system's entry; names and values escaped for an HTML attribute.
std::vector<std::string> DriverInfoInputs(const char* commandLine);
std::string EscapeHtmlAttribute(const std::string& text);
// The whole page for an action address and a command line.
std::string DriverInfoPage(const std::string& action, const char* commandLine);
