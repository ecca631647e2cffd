// The uninstaller's main flow: the command line, the removal script, the
// order of the steps, the messages, the confirmation and the self-deletion.
#include <vector>

#include "platform/win32/base/kernel.h"
#include "platform/win32/resource/nls.h"
#include "tools/scrub/scrub.h"
#include "tools/scrub/scrubnames.h"
#include "tools/scrub/scrubtexts.h"
#include "tools/scrub/scrubtraits.h"

namespace kvscrub {
namespace {

const char16_t kNotFound[] = u"NOT FOUND";

// Hebrew and the sixteen Arabic locales.
bool IsRightToLeftLocale(LCID locale) {
  const WORD primary = locale & 0x3FF, sub = (locale >> 10) & 0x3F;
  return locale == 1037 || (primary == 0x01 && sub >= 1 && sub <= 16);
}

template <class C>
bool IsBlank(C c) {
  return c == C(' ') || c == C('\t');
}

}  // namespace

template <class T>
void Scrubber<T>::FixClass() {
  DWORD platform = 0, major = 0, minor = 0;
  fClass = kNoClass;
  if (!T::Version(&platform, &major, &minor)) return;
  if (platform == VER_PLATFORM_WIN32_WINDOWS)
    fClass = (major < 4 || (major == 4 && minor == 0)) ? kWindows95 : kWindows98;
  else if (platform == VER_PLATFORM_WIN32_NT)
    fClass = major <= 4 ? kWindowsNT4 : kWindows2000;
}

template <class T>
void Scrubber<T>::ParseCommandLine(const String& line) {
  // Whole tokens only: a blank-separated word, or a quoted path.
  struct Token {
    String fText;
    bool fQuoted, fClosed;
  };
  std::vector<Token> tokens;
  for (size_t i = 0; i < line.size();) {
    if (IsBlank(line[i])) {
      ++i;
      continue;
    }
    if (line[i] == Char('"')) {
      size_t close = line.find(Char('"'), i + 1);
      bool closed = close != String::npos;
      size_t end = closed ? close : line.size();
      tokens.push_back({line.substr(i + 1, end - i - 1), true, closed});
      i = closed ? close + 1 : line.size();
      continue;
    }
    size_t end = i;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    tokens.push_back({line.substr(i, end - i), false, true});
    i = end;
  }
  fSilent = false;
  fDMode = false;
  fExplicitScript = false;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].fQuoted) continue;
    if (tokens[i].fText == T::Text(u"/s")) fSilent = true;
    if (tokens[i].fText == T::Text(u"/d")) {
      fDMode = true;
      if (fClass == kWindowsNT4 || fClass == kWindows2000) fDevices = false;
    }
    if (tokens[i].fText == T::Text(u"/f") && i + 1 < tokens.size() && tokens[i + 1].fQuoted &&
        tokens[i + 1].fClosed) {
      // A path too long is refused whole rather than cut: no script runs.
      fScript = tokens[i + 1].fText.size() < kValueChars ? tokens[i + 1].fText : String();
      fExplicitScript = true;
      ++i;
    }
  }
}

template <class T>
typename Scrubber<T>::String Scrubber<T>::Suffix() const {
  if (fClass == kWindows95 || fClass == kWindows98) return T::Text(u".9x");
  if (fClass == kWindows2000) return T::Text(u".2k");
  return String();
}

template <class T>
DWORD Scrubber<T>::ReadRaw(const String& section, std::u16string_view key, String* value) {
  Char buffer[kValueChars] = {};
  const String name = T::Text(key), fallback = T::Text(kNotFound);
  DWORD n = T::Profile(section.c_str(), name.c_str(), fallback.c_str(), buffer, kValueChars,
                       fScript.c_str());
  *value = String(buffer, n < kValueChars ? n : 0);
  return n;
}

template <class T>
bool Scrubber<T>::ReadValue(const String& section, std::u16string_view key, String* value) {
  DWORD n = ReadRaw(section, key, value);
  if (*value == T::Text(kNotFound)) return false;
  // A value that fills the buffer may have been cut: it is not used.
  if (n >= kValueChars - 1) {
    Refuse();
    value->clear();
    return false;
  }
  return true;
}

template <class T>
bool Scrubber<T>::ReadMain(std::u16string_view key, String* value) {
  return ReadValue(T::Text(u"Main"), key, value);
}

template <class T>
typename Scrubber<T>::NameList Scrubber<T>::SplitNameList(const String& value, bool suffix) {
  NameList names;
  const String tail = suffix ? Suffix() : String();
  for (auto& piece : SplitAt<Char>(value, Char(','))) {
    if (piece.empty()) continue;
    if (piece.size() + tail.size() >= kValueChars) {
      Refuse();
      continue;
    }
    names.push_back(piece + tail);
  }
  return names;
}

template <class T>
bool Scrubber<T>::ReadSectionNames(const String& section, NameList* names) {
  const String fallback = T::Text(kNotFound);
  std::vector<Char> buffer;
  DWORD size = kValueChars, n = 0;
  while (true) {
    buffer.assign(size, Char(0));
    n = T::Profile(section.c_str(), nullptr, fallback.c_str(), buffer.data(), size,
                   fScript.c_str());
    if (n != size - 2) break;
    // The list was cut: ask again with more room (growing by half, so that
    // a huge section costs few readings).
    size += size / 2 > 10 ? size / 2 : 10;
  }
  String all(buffer.data(), n);
  if (SameNoCase<Char>(all, fallback)) return false;
  for (auto& name : SplitAt<Char>(all, Char(0)))
    if (!name.empty()) names->push_back(std::move(name));
  return true;
}

template <class T>
UINT Scrubber<T>::Style(UINT type) const {
  return fRtl ? type | MB_RIGHT | MB_RTLREADING : type;
}

template <class T>
typename Scrubber<T>::String Scrubber<T>::Message(int id) const {
  return T::Text(ScrubText(id, GetUserDefaultUILanguage()));
}

template <class T>
void Scrubber<T>::Show(int id, UINT type, const String& extra) {
  T::Box(Message(id) + extra, fCaption, Style(type));
}

template <class T>
bool Scrubber<T>::OfferRestart() {
  String text = Message(kMsgConfirm);
  const String mark = T::Text(u"%s");
  if (size_t at = text.find(mark); at != String::npos) text.replace(at, mark.size(), fCaption);
  int answer = T::Box(text, fCaption, Style(MB_YESNOCANCEL | MB_ICONQUESTION));
  if (answer == IDYES) return true;
  if (answer == IDNO &&
      T::Box(Message(kMsgRestart), fCaption, Style(MB_OKCANCEL | MB_ICONQUESTION)) == IDOK) {
    if (fClass != kWindows95 && fClass != kWindows98) {
      HANDLE token = nullptr;
      if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
        return false;
      TOKEN_PRIVILEGES privileges{};
      privileges.PrivilegeCount = 1;
      privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
      bool granted = T::LookupShutdown(&privileges.Privileges[0].Luid);
      if (granted) {
        AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
        granted = GetLastError() == ERROR_SUCCESS;
      }
      CloseHandle(token);
      if (!granted) {
        Show(kMsgNoChanges, MB_ICONINFORMATION);
        return false;
      }
    }
    ExitWindowsEx(EWX_REBOOT, 0);
    return false;
  }
  Show(kMsgNoChanges, MB_ICONINFORMATION);
  return false;
}

template <class T>
void Scrubber<T>::DeleteSelfOnExit(bool completed) {
  Char path[kValueChars + 1] = {};
  DWORD n = T::ModulePath(path, kValueChars + 1);
  const bool deleted = n > 0 && n <= kValueChars && T::Delete(String(path, n));
  // A completed run's journal goes only once the run cannot be started
  // again: after its script or, where "/f" named a script that stays, after
  // the program. A run that could still be started keeps it, and lowers no
  // count a second time.
  if (completed && deleted) fJournal.Remove();
  ExitProcess(0);
}

template <class T>
int Scrubber<T>::ScrubMain(const char* commandLine) {
  RegisterScrubResources();
  fRtl = IsRightToLeftLocale(GetUserDefaultLCID());
  FixClass();
  bool completed = false;
  if (IsOtherFamily()) {
    Refuse();
  } else {
    // The 8-bit command line is in the ANSI code page.
    const std::string line = commandLine ? commandLine : "";
    if constexpr (T::kWide)
      ParseCommandLine(KvAnsiToWide(line));
    else
      ParseCommandLine(line);
    if (fClass == kWindowsNT4 && !fSilent) return 0;
    if (!fExplicitScript) {
      Char own[kValueChars] = {};
      DWORD n = T::ModulePath(own, kValueChars);
      String path(own, n < kValueChars - 1 ? n : 0);
      size_t cut = path.find_last_of(T::Text(u"\\/"));
      // Windows 95 has no name of its own: it takes the Windows 98 script.
      const char16_t* name = fClass == kWindows2000  ? u"scrub2k.ini"
                             : fClass == kWindowsNT4 ? u"scrubNT.ini"
                                                     : u"scrub9x.ini";
      fScript = cut == String::npos ? String() : path.substr(0, cut + 1) + T::Text(name);
      if (fScript.size() >= kValueChars) fScript.clear();
    }
    HANDLE probe = fScript.empty()
                       ? INVALID_HANDLE_VALUE
                       : T::Open(fScript, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0);
    if (probe == INVALID_HANDLE_VALUE) {
      if (!fSilent) Show(kMsgNoScript, MB_ICONWARNING, T::Text(u"\n") + fScript);
      Refuse();
      // The script went in a run stopped before its end: that run's journal goes too.
      if (!fScript.empty()) {
        fJournal.Load(fScript);
        fJournal.Remove();
      }
    } else {
      CloseHandle(probe);
      if (!fSilent) {
        // The caption is only shown: a long name is cut, as the buffer cuts it.
        Char caption[kValueChars] = {};
        const String section = T::Text(u"Main"), key = T::Text(u"ProductName"),
                     fallback = T::Text(kNotFound);
        DWORD n = T::Profile(section.c_str(), key.c_str(), fallback.c_str(), caption, kValueChars,
                             fScript.c_str());
        fCaption = String(caption, n);
        if (!OfferRestart()) return 0;
      }
      RunSteps();
      completed = fCompleted = true;
    }
  }
  if (fSilent) {
    if (completed) {
      // The script named by "/f" is the caller's: only the default one goes.
      if (!fExplicitScript && T::Delete(fScript)) fJournal.Remove();
    }
    DeleteSelfOnExit(completed);
  }
  if (completed) {
    fJournal.Remove();
    Show(fSucceeded ? kMsgRemoved : kMsgNotRemoved,
         fSucceeded ? MB_ICONINFORMATION : MB_ICONWARNING);
  }
  return 0;
}

template <class T>
void Scrubber<T>::RunSteps() {
  fJournal.Load(fScript);
  RemoveDrivers(fDMode);
  if (fDevices) {
    if (!ReadIdList(u"PnPID", &fPnPId)) Refuse();
    if (!ReadIdList(u"USBID", &fUsbId)) Refuse();
    RegistryStep();
  }
  InfStep();
  if (!fDMode) FileStep();
}

template <class T>
void Scrubber<T>::Touch(const String& path) {
  if (fRecording) fTouched.push_back(path);
}

template class Scrubber<WideCalls>;
template class Scrubber<AnsiCalls>;

}  // namespace kvscrub
