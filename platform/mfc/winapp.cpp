// The application framework's application object and command line.
#include "platform/mfc/winapp.h"

namespace {

CWinApp*& TheApp() {
  static CWinApp* app = nullptr;
  return app;
}

}  // namespace

void CCommandLineInfo::ParseParam(LPCSTR param, BOOL flag, BOOL) {
  // The first plain token wins; later ones leave both the name and the command as they are.
  if (!flag && m_strFileName.IsEmpty()) {
    m_strFileName = param;
    m_nShellCommand = FileOpen;
  }
}

CWinApp::CWinApp() { TheApp() = this; }

CWinApp::~CWinApp() {
  // If a later application object has taken the slot, destroying this one must not clear it.
  if (TheApp() == this) TheApp() = nullptr;
}

void CWinApp::SetCommandLine(const std::string& line) {
  m_lpCmdLine = line;
  fArguments = kvmfc::SplitCommandLine(line);
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info) {
  for (size_t i = 0; i < fArguments.size(); ++i) {
    const std::string& token = fArguments[i];
    const bool flag = !token.empty() && (token[0] == '/' || token[0] == '-');
    const bool last = i + 1 == fArguments.size();
    // Skips the one-character mark. A token that is just "/" therefore arrives as a flag with an
    // empty name.
    info.ParseParam(flag ? token.c_str() + 1 : token.c_str(), flag ? TRUE : FALSE,
                    last ? TRUE : FALSE);
  }
}

CWinApp* AfxGetApp() { return TheApp(); }

HINSTANCE AfxGetResourceHandle() { return nullptr; }

namespace kvmfc {

std::vector<std::string> SplitCommandLine(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::string token;
    bool quoted = false;
    while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
      if (line[i] == '\\') {
        // Backslashes count in pairs just before a quote. Three and a quote give one backslash and
        // a literal quote; two give one backslash and leave the quote for the next pass, which
        // toggles grouping. Before anything else they stay, so \\server keeps both.
        size_t n = 0;
        while (i < line.size() && line[i] == '\\') ++n, ++i;
        if (i < line.size() && line[i] == '"') {
          token.append(n / 2, '\\');
          if (n % 2) token += '"', ++i;
        } else {
          token.append(n, '\\');
        }
        continue;
      }
      if (line[i] == '"') {
        // Quotes are dropped from the token and may open in its middle. A bare "" still yields an
        // empty token, because push_back below does not test for one.
        quoted = !quoted;
        ++i;
        continue;
      }
      token += line[i++];
    }
    out.push_back(token);
  }
  return out;
}

int RunApplication(CWinApp& app, int argc, char** argv) {
  std::vector<std::string> arguments;
  std::string line;
  for (int i = 1; i < argc; ++i) {
    arguments.push_back(argv[i]);
    if (i > 1) line += ' ';
    line += argv[i];
  }
  // argv is already split and its quotes are gone. Splitting the joined line again would tear
  // "Corvid Hall" in two, so the arguments are handed over directly.
  app.m_lpCmdLine = line;
  app.SetArguments(std::move(arguments));
  if (app.InitInstance() && app.m_pMainWnd) {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  }
  // Runs even when InitInstance answered FALSE. The loop above ends on WM_QUIT (0) and also on an
  // error (-1).
  return app.ExitInstance();
}

}  // namespace kvmfc
