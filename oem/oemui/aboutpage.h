// The About page of the device sheet: the driver's name and version, its
// files with their versions, and how the printer was configured.
// A member of COemUI; the sheet assembly wires it (see pagebase.h).
#pragma once

#include <string>

#include "oem/oemui/pagebase.h"

struct DRIVER_INFO_3W;

class CAboutPage : public CPageBase {
 public:
  static constexpr UINT kTitleId = 866;
  // Controls of templates 104 and 148.
  enum : int {
    kIdFiles = 156,
    kIdVersion = 157,
    kIdStatus = 158,
    kIdLogo = 159,
    kIdNotice = 160,
    kIdFilesLabel = 163,
    kIdStatusLabel = 164
  };
  CAboutPage();

  DLGPROC Procedure(int) const override { return &CAboutPage::DlgProc; }
  static INT_PTR DlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  // Control 157: "%s  (%s)", the driver's name and the version of the
  // string library (else of the last dependent file).
  void ShowDriverVersion(const DRIVER_INFO_3W* info);
  // List 156: the driver's files, then the print processor's when its file
  // opens; the first line selected.
  void FillDriverFiles(const DRIVER_INFO_3W* info, const PageContext& context);
  // "%-12s\t\t%s": the upper-case file part and its version text.
  void AddFileLine(const std::u16string& path);
  // The file version "a.b.c.d", else the last-write date (UTC) "m.d.yyyy",
  // else empty.
  static std::u16string GetFileVersionText(const std::u16string& path);
  // List 158, from the printer data of the configuration.
  void RefreshConfigStatus();
  // The stored UTC time "mm/dd/yyyy:hh:mm:ss" as a date of the user's
  // short format in the machine's zone; the stored text when that fails.
  std::u16string FormatStoredDate(const std::u16string& stored) const;
  // One status line: the string (or its fallback), with the date for the
  // texts that take one when a date is given.
  void AddStatusLine(UINT id, const std::u16string* date);

 protected:
  INT_PTR OnMessage(PageContext& context, HWND window, UINT message, WPARAM wParam,
                    LPARAM lParam) override;

 private:
  BOOL OnInitDialog(PageContext& context, HWND window);
  void Help(const PageContext& context, HWND window, UINT command) const;
  void PaintLogo(HWND window) const;

  HWND fWindow = nullptr;
  HWND fVersion = nullptr;
  HWND fFiles = nullptr;
  HWND fStatus = nullptr;
};
