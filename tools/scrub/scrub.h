// The uninstaller: removes what the printing package installed, as the
// removal script beside it lists it. One template serves both builds; the
// traits (scrubtraits.h) pick the character type and the calls.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/base/windef.h"
#include "tools/scrub/scrubjournal.h"

struct HKEY__;

namespace kvscrub {

// The OS classes, fixed once from the version information.
enum OsClass { kNoClass = 0, kWindows95 = 1, kWindows98 = 2, kWindowsNT4 = 3, kWindows2000 = 4 };

// Values are read into buffers of this many characters.
inline constexpr DWORD kValueChars = 260;

template <class T>
class Scrubber {
 public:
  using Char = typename T::Char;
  using String = typename T::String;
  // An ordered list of names; every entry owns its copy.
  using NameList = std::vector<String>;

  // The program's entry: the command line as 8-bit text. Always 0.
  int ScrubMain(const char* commandLine);

  // The pieces of the run, open for the tests and the fuzz target.
  void ParseCommandLine(const String& line);
  bool IsOtherFamily() const { return fClass < T::kFirstClass || fClass > T::kLastClass; }
  int Class() const { return fClass; }
  void SetClass(int osClass) { fClass = osClass; }
  void SetScript(const String& path) { fScript = path; }
  const String& Script() const { return fScript; }
  bool Silent() const { return fSilent; }
  bool DMode() const { return fDMode; }
  bool ExplicitScript() const { return fExplicitScript; }
  bool Succeeded() const { return fSucceeded; }
  // Whether the last ScrubMain got through its removal steps.
  bool Completed() const { return fCompleted; }

  // Removal script.
  // A [Main] value; false when absent ("NOT FOUND") or refused (too long).
  bool ReadMain(std::u16string_view key, String* value);
  bool ReadValue(const String& section, std::u16string_view key, String* value);
  // Splits at every comma; with the suffix option appends the OS class's
  // suffix. Empty pieces are left out; a piece too long is refused.
  NameList SplitNameList(const String& value, bool suffix);
  // Appends a section's key names; false when the section is missing.
  bool ReadSectionNames(const String& section, NameList* names);

  // Steps 8 to 11 of a run, after the script was found and confirmed.
  void RunSteps();
  void SetHeldIds(const String& pnpId, const String& usbId) {
    fPnPId = pnpId;
    fUsbId = usbId;
  }

  // Printers, drivers and devices.
  void RemoveDrivers(bool dMode);
  bool DeleteDriverPackage(const typename T::DriverInfo& driver);
  bool ReadIdList(std::u16string_view key, String* held);
  void RemovePnPDevices(String id);

  // Registry keys, INF copies and files.
  void RegistryStep();
  void DeleteRegTree(HKEY__* root, const String& listSection);
  static HKEY__* RootKeyFromName(const String& name);
  void InfStep();
  void DeleteInfCopies(const String& folder, NameList* names);
  bool InfMatchesIds(const String& path);
  bool ResolveDirectory(const String& section, String* folder);
  void FileStep();
  void ReleaseSharedFiles(const NameList& names, const String& folder, bool shared);

  // Whether a script's entry is one plain file name (refusing it otherwise).
  bool AcceptFileName(const String& name);
  // Whether a registry path lies inside the package's keys (refusing it otherwise).
  bool AcceptKey(HKEY__* root, const String& path);
  // Whether a folder exists and resolves inside the Windows folder; a
  // folder that is not there answers false without refusing.
  bool FolderInside(const String& folder);

  const String& HeldPnPId() const { return fPnPId; }
  const String& HeldUsbId() const { return fUsbId; }
  // Every file path the run deletes, kept when recording is on (fuzzing).
  void RecordPaths(bool on) { fRecording = on; }
  const std::vector<String>& TouchedPaths() const { return fTouched; }

 private:
  // A value as it reads into a buffer of kValueChars; the count read.
  DWORD ReadRaw(const String& section, std::u16string_view key, String* value);
  void FixClass();
  void Refuse() { fSucceeded = false; }
  bool OfferRestart();
  [[noreturn]] void DeleteSelfOnExit(bool completed);
  UINT Style(UINT type) const;
  String Message(int id) const;
  void Show(int id, UINT type, const String& extra = String());
  bool DeleteOne(const String& path);
  void Touch(const String& path);
  String Suffix() const;
  void ReleasePendingDrivers();
  bool IdMatches(String text) const;

  int fClass = kNoClass;
  bool fRtl = false;
  bool fSilent = true;
  bool fDMode = false;
  bool fDevices = true;
  bool fExplicitScript = false;
  bool fSucceeded = true;
  bool fCompleted = false;
  String fScript;
  String fCaption;
  String fPnPId, fUsbId;
  ScrubJournal<T> fJournal;
  bool fRecording = false;
  std::vector<String> fTouched;
};

}  // namespace kvscrub
