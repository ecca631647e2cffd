// The command line's switches and a second start's messages.
#include "toolbox/app/commandline.h"

#include <cstdio>
#include <cstring>

#include "platform/win32/window/atoms.h"
#include "platform/win32/window/windowansi.h"

namespace {

// Sizes both the line copy and the value buffer in Parse, each with one more byte for the NUL, so
// a value cut out of the line fits whole.
constexpr size_t kTailLimit = 255;

// Copies at most N - 1 bytes and always writes the NUL, so a long text is cut rather than refused.
// The source needs no NUL at `length`, but it must not overlap the field, because memcpy does the
// copy.
template <size_t N>
void Put(char (&field)[N], const char* text, size_t length) {
  const size_t n = length < N - 1 ? length : N - 1;
  std::memcpy(field, text, n);
  field[n] = 0;
}

template <size_t N>
void Put(char (&field)[N], const char* text) {
  Put(field, text, std::strlen(text));
}

// Leading decimal digits; 0 without any (or on overflow past 32 bits the
// low 32 bits, as the system's conversion keeps them).
uint32_t Number(const char* text) {
  uint32_t v = 0;
  for (; *text >= '0' && *text <= '9'; ++text) v = v * 10 + static_cast<uint32_t>(*text - '0');
  return v;
}

// Folds ASCII letters only. The loop stops at the shorter text's end, and the last comparison is
// true only if both ended there, so "Killall " with a trailing blank does not match "Killall".
bool EqualsIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(*a) != lower(*b)) return false;
  }
  return *a == *b;
}

// The names of a D value: "<port>,<printer>", or their atoms with Da.
void Names(CommandLineOptions& o, const char* value, bool atoms) {
  // Tested before the comma split, so a comma in the model's text is kept, and a Da value of this
  // form reads and deletes no atoms.
  if (const char* model = std::strstr(value, "model?")) {
    o.fFirstName[0] = 0;
    o.fSecondName[0] = 0;
    const char* blank = std::strchr(model, ' ');
    const char* text = blank ? blank + 1 : "";
    Put(o.fSecondName, text);
    Put(o.fModel, text);
    return;
  }
  const char* comma = std::strchr(value, ',');
  // Without a comma the whole value is the first name and the second stays empty.
  const size_t firstLength = comma ? static_cast<size_t>(comma - value) : std::strlen(value);
  const char* second = comma ? comma + 1 : "";
  if (atoms) {
    char number[16];
    Put(number, value, firstLength);
    const auto portAtom = static_cast<ATOM>(Number(number));
    const auto printerAtom = static_cast<ATOM>(Number(second));
    // The names must be read before the deletes below, since dropping an atom's last reference
    // frees its name. A failed lookup leaves an empty name.
    if (!GlobalGetAtomNameA(portAtom, o.fFirstName, sizeof o.fFirstName)) o.fFirstName[0] = 0;
    if (!GlobalGetAtomNameA(printerAtom, o.fSecondName, sizeof o.fSecondName)) o.fSecondName[0] = 0;
    GlobalDeleteAtom(portAtom);
    GlobalDeleteAtom(printerAtom);
  } else {
    Put(o.fFirstName, value, firstLength);
    Put(o.fSecondName, second);
  }
  // A UNC path keeps its colon-free form as it is; a port loses its colon.
  const size_t n = std::strlen(o.fFirstName);
  // "LPT1:" becomes "LPT1", while "\\host\share:" is kept. The n > 0 test guards the n - 1 index
  // when the name is empty.
  if (n > 0 && o.fFirstName[n - 1] == ':' && std::strncmp(o.fFirstName, "\\\\", 2) != 0)
    o.fFirstName[n - 1] = 0;
}

}  // namespace

// Resets the record first, so one object can be parsed into repeatedly. Quoted switches then apply
// from left to right, and a later one overwrites the values of an earlier one of its kind.
void CommandLineOptions::Parse(const char* tail) {
  *this = CommandLineOptions{};
  char line[kTailLimit + 1];
  Put(line, tail ? tail : "");
  // These four searches are case-sensitive, unlike the quoted letters: "-NS" sets nothing.
  fNoStatus = std::strstr(line, "-ns") != nullptr;
  fDebugHelpIds = std::strstr(line, "-dh") != nullptr;
  fNoSuppliesHelp = std::strstr(line, "-nr") != nullptr;
  fCloseAfterOrder = std::strstr(line, "-ie") != nullptr;
  if (EqualsIgnoringCase(line, "Killall")) {
    fKill = true;
    return;
  }
  // At the top of each round p stands on an opening quote. An unclosed one takes the rest of the
  // line as its text.
  for (const char* p = std::strchr(line, '"'); p; p = std::strchr(p, '"')) {
    const char* close = std::strchr(p + 1, '"');
    const char* end = close ? close : p + std::strlen(p);
    const char* dash =
        static_cast<const char*>(std::memchr(p + 1, '-', static_cast<size_t>(end - p - 1)));
    // Moves on before the `continue` below; otherwise a pair without a usable switch would be
    // found again forever.
    p = close ? close + 1 : end;
    if (!dash || dash + 1 >= end) continue;
    // Setting bit 0x20 turns an upper-case letter into its lower-case form, so one case label
    // serves both.
    const char letter = static_cast<char>(dash[1] | 0x20);
    const char* after = dash + 2;
    const bool atoms = letter == 'd' && after < end && (*after | 0x20) == 'a';
    if (atoms) ++after;
    // The value follows one blank and runs to the closing quote.
    char value[kTailLimit + 1] = {};
    // Without the blank the value stays empty: "-H 4711" gives 4711, but "-H4711" still asks for
    // help, with context 0.
    if (after < end && *after == ' ') Put(value, after + 1, static_cast<size_t>(end - after - 1));
    switch (letter) {
      case 'c':
        fNewInstance = true;
        break;
      case 'd':
        fAtoms = atoms;
        Names(*this, value, atoms);
        fDefault = false;
        break;
      case 'h':
        fHelp = true;
        fHelpContext = Number(value);
        break;
      case 'i':
        fHidden = true;
        fDefault = false;
        break;
      case 'j':
        fKeepAlive = true;
        fHandOver = true;
        fDefault = false;
        break;
      case 'k':
        fKeepAlive = true;
        fDefault = false;
        break;
      case 'm':
        fUsage = true;
        fUsageNumber = Number(value);
        break;
      default:
        break;
    }
  }
}

// Posts at most one request after the bring-to-front message; the order of the branches decides
// which. With both M and H given, only the usage message goes out.
void PostToRunningInstance(HWND main, const CommandLineOptions& o) {
  if (!o.fUsage && !o.fHidden) PostMessageA(main, kMsgBringToFront, 0, 0);
  if (o.fHandOver) {
    // The message carries only the atom numbers, so the atoms are left in place here for the
    // receiver to look up.
    const ATOM port = GlobalAddAtomA(o.fFirstName);
    const ATOM printer = GlobalAddAtomA(o.fSecondName);
    PostMessageA(main, kMsgHandOver, port, printer);
  } else if (o.fKill) {
    PostMessageA(main, WM_CLOSE, 0, 0);
  } else if (o.fUsage) {
    PostMessageA(main, kMsgUsage, 0, static_cast<LPARAM>(o.fUsageNumber));
  } else if (o.fHelp) {
    PostMessageA(main, kMsgHelpContext, 0, static_cast<LPARAM>(o.fHelpContext));
  } else if (o.fDefault || !o.fHidden) {
    PostMessageA(main, kMsgTrayIcon, 0, kTrayLeftClick);
  }
}

void DefaultUsagetrailDate(int year, int month, int day, char out[10]) {
  // The month advances only when the day test holds: 2026-12-28 makes it 13, which wraps to
  // January 2027 and gives "27/01/28".
  if (day >= 28 && ++month > 12) {
    month = 1;
    ++year;
  }
  // The second modulo keeps the year within 0 to 99 even before 2000: 1999 gives -1, then 99.
  std::snprintf(out, 10, "%02d/%02d/%02d", ((year - 2000) % 100 + 100) % 100, month, 28);
}
