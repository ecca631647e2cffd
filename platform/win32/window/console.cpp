// The person at the screen of a program run from the shell.
#include "platform/win32/window/console.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>

#include "platform/win32/window/htmlhelp.h"
#include "platform/win32/window/windowtext.h"

namespace kvwin {

const char kConsoleOptionsHelp[] =
    "  --answer ID   answers the next dialog or message box with that button: ok, cancel,\n"
    "                abort, retry, ignore, yes, no, tryagain, continue or a button's\n"
    "                number (repeatable, in order; without one the default button)\n"
    "  --help        shows this help\n"
    "Each dialog and message box is written to standard error as it comes, and as a\n"
    "PNG into the folder named by KV_SCREENSHOTS.\n";

namespace {

struct Console {
  std::mutex fMutex;
  bool fUnattended = false;
  std::deque<int> fAnswers;
  std::string fScreenshots;
  std::string fProgram;
  std::function<void(const std::string&)> fWrite;
  ScreenshotPainter fPainter;
  int fShots = 0;
  // How far each dialog got: a dialog that comes back after one of its own
  // is answered again only from the answers given.
  std::map<HWND, int> fDialogs;
};

Console& C() {
  static Console c;
  return c;
}

void Write(const std::string& text) {
  std::function<void(const std::string&)> write;
  {
    std::lock_guard<std::mutex> lock(C().fMutex);
    write = C().fWrite;
  }
  if (write) {
    write(text);
  } else {
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
  }
}

// The next answer of the command line when it is one of `offered`; else the
// default button, or unattended the model's own answer. `how` says where
// the answer came from.
int Choose(const std::vector<int>& offered, int fallback, int unattended, std::string* how) {
  int given = -1;
  {
    std::lock_guard<std::mutex> lock(C().fMutex);
    if (!C().fAnswers.empty()) {
      given = C().fAnswers.front();
      C().fAnswers.pop_front();
    } else if (C().fUnattended) {
      *how = "unattended";
      return unattended;
    }
  }
  if (given < 0) {
    *how = "the default button";
    return fallback;
  }
  if (std::find(offered.begin(), offered.end(), given) != offered.end()) {
    *how = "--answer " + std::to_string(given);
    return given;
  }
  *how = "the default button (--answer " + std::to_string(given) + " is not a button here)";
  return fallback;
}

// A PNG of what was just shown, when a folder and a painter are set.
void Screenshot(HWND dialog, const MessageBoxRecord* box) {
  ScreenshotPainter painter;
  std::string path;
  {
    std::lock_guard<std::mutex> lock(C().fMutex);
    if (C().fScreenshots.empty() || !C().fPainter) return;
    painter = C().fPainter;
    char name[32];
    std::snprintf(name, sizeof name, "%02d-%s.png", ++C().fShots, box ? "message" : "dialog");
    path = C().fScreenshots + "/" + (C().fProgram.empty() ? "" : C().fProgram + "-") + name;
  }
  Write(painter(dialog, box, path) ? "  screenshot " + path + "\n"
                                   : "  no screenshot: " + path + " could not be written\n");
}

void OnIdle(HWND dialog) {
  enum { kNew, kAnswered, kEscaped };
  bool escape;
  {
    std::lock_guard<std::mutex> lock(C().fMutex);
    int& state = C().fDialogs[dialog];
    // A dialog still open after its answer takes the next answer given;
    // with none left it gets one Escape, then is left to the model, which
    // closes it as unanswered.
    if (state == kEscaped) return;
    escape = state == kAnswered && C().fAnswers.empty();
    state = escape ? kEscaped : kAnswered;
  }
  if (escape) {
    Write(DescribeDialog(dialog) + "  -> Cancel: the dialog stayed open after its answer\n");
    PressEscape(dialog);
    return;
  }
  Write(DescribeDialog(dialog));
  Screenshot(dialog, nullptr);
  std::vector<int> offered = DialogButtons(dialog);
  offered.push_back(IDCANCEL);  // Escape
  std::string how;
  // Unattended, Enter: the model's own answer.
  const int answer = Choose(offered, DialogDefault(dialog), IDOK, &how);
  Write("  -> " + DialogAnswerName(dialog, answer) + ": " + how + "\n");
  if (answer == IDCANCEL && !GetDlgItem(dialog, IDCANCEL))
    PressEscape(dialog);
  else
    ClickButton(dialog, answer);
}

int OnMessageBox(const MessageBoxRecord& box, bool queued) {
  Write(DescribeMessageBox(box));
  Screenshot(nullptr, &box);
  int answer = box.answer;
  std::string how = "the answer queued on the machine";
  if (!queued)
    answer = Choose(MessageBoxButtons(box.type), MessageBoxDefault(box.type), box.answer, &how);
  const std::string name = AnswerName(answer);
  Write("  -> " + (name.empty() ? "id " + std::to_string(answer) : name) + ": " + how + "\n");
  return answer;
}

void OnHelp(HWND window, const std::string& file) {
  Write("help \"" + file + "\"\n  -> closed\n");
  // The person reads the topic and closes it: the caller waits no longer.
  DestroyWindow(window);
}

}  // namespace

ConsoleArguments TakeConsoleOptions(int argc, char** argv) {
  ConsoleArguments out;
  if (argc > 0 && argv[0]) {
    out.fProgram = argv[0];
    out.fProgram.erase(0, out.fProgram.find_last_of('/') + 1);
  }
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--help") {
      out.fHelp = true;
      continue;
    }
    std::string value;
    if (word == "--answer") {
      if (i + 1 >= argc) {
        if (out.fError.empty()) out.fError = "--answer needs a button";
        continue;
      }
      value = argv[++i];
    } else if (word.rfind("--answer=", 0) == 0) {
      value = word.substr(9);
    } else {
      out.fRest.push_back(word);
      continue;
    }
    const int answer = ParseAnswer(value);
    if (answer < 0 && out.fError.empty()) out.fError = "--answer " + value + ": no such button";
    if (answer >= 0) out.fAnswers.push_back(answer);
  }
  return out;
}

void SetScreenshotPainter(ScreenshotPainter painter) {
  std::lock_guard<std::mutex> lock(C().fMutex);
  C().fPainter = std::move(painter);
}

void ShowOnConsole(ConsoleSettings settings) {
  {
    std::lock_guard<std::mutex> lock(C().fMutex);
    C().fUnattended = settings.fUnattended;
    C().fAnswers.assign(settings.fAnswers.begin(), settings.fAnswers.end());
    C().fScreenshots = std::move(settings.fScreenshots);
    C().fProgram = std::move(settings.fProgram);
    C().fWrite = std::move(settings.fWrite);
    C().fShots = 0;
    C().fDialogs.clear();
  }
  SetDialogIdleHook(OnIdle);
  SetMessageBoxHook(OnMessageBox);
  SetHtmlHelpHook(OnHelp);
}

void ShowOnConsole(const ConsoleArguments& arguments) {
  ConsoleSettings settings;
  settings.fAnswers = arguments.fAnswers;
  settings.fProgram = arguments.fProgram;
  if (const char* folder = std::getenv("KV_SCREENSHOTS")) settings.fScreenshots = folder;
  const char* unattended = std::getenv("KV_UNATTENDED");
  settings.fUnattended = unattended && *unattended && std::string(unattended) != "0";
  ShowOnConsole(std::move(settings));
}

void StopConsole() {
  SetDialogIdleHook(nullptr);
  SetMessageBoxHook(nullptr);
  SetHtmlHelpHook(nullptr);
  std::lock_guard<std::mutex> lock(C().fMutex);
  C().fUnattended = false;
  C().fAnswers.clear();
  C().fWrite = nullptr;
}

}  // namespace kvwin
