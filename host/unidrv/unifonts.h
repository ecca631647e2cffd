// The host's font installer commands.
#pragma once

#include <string>
#include <string_view>

#include "host/script/scriptwords.h"
#include "platform/win32/base/windef.h"

class KvUniSheet;

// The simulated machine's drive C: in the host's file system. A script
// names the machine's files as C:\...; the transcript shows them so.
class KvUniDrive {
 public:
  // The drive's folder as a Windows path; empty: paths stay as written.
  void SetRoot(std::u16string root) { fRoot = std::move(root); }
  const std::u16string& Root() const { return fRoot; }
  // Whether the path is on drive C: (C:\ or C:/).
  static bool OnDrive(const std::string& path);
  // C:\X (or C:/X) is the drive's X; any other path stays.
  std::u16string In(const std::string& path) const;
  // The text with the drive's folder shown as C:.
  std::string Shown(std::u16string_view text) const;

 private:
  std::u16string fRoot;
};

// "fontinst STEP...": the driver runs the plug-in's font installer on the
// open sheet; each step is one action of the user inside the dialog
// (folder:PATH typed and Enter, browse, add:NAME, remove:NAME with "*" for
// every entry, ok, cancel), shown with the message boxes it brought and
// the two lists after it. False for an unknown step or a name not listed.
bool RunFontInstaller(KvUniSheet* sheet, const Words& w, const KvUniDrive& drive);
// "browse FOLDER": the next folder dialog answers FOLDER (the folder as the
// script names it, `path` as the dialog gives it).
void QueueBrowseAnswer(const std::string& folder, const std::u16string& path);
// "pfm FILE FACE SELECTION": writes a fixed-pitch PCL font's metric file
// with that face and selection string.
bool WritePfm(const Words& w, const KvUniDrive& drive);
// "fontfile": the file the printer's "ExternalFontFile" names, read as the
// universal driver reads it: its size, signature and fonts.
void ShowFontFile(HANDLE printer, const KvUniDrive& drive);
