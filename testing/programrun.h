// Runs a program of the system from the shell, as a person would, and reads
// what it said: its exit code, its standard output and error, and a match
// of its words against an expected text in which "…" stands for anything
// (within a line, any characters; as a line of its own, any lines).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct KvProgramRun {
  int fExit = -1;  // -1: did not exit by itself
  std::string fOut, fErr;

  // The last line of standard error (without its line end).
  std::string LastErrorLine() const {
    std::string text = fErr;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    const size_t at = text.rfind('\n');
    return at == std::string::npos ? text : text.substr(at + 1);
  }
};

inline std::string KvReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A word quoted for the shell.
inline std::string KvShellWord(const std::string& word) {
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs `command` with bash (in `folder` unless empty), standard input empty,
// the two outputs kept apart; without the tests' unattended mark unless
// `unattended`, and without a screenshot folder unless the command sets one.
inline KvProgramRun KvRunProgram(const std::string& command, const std::string& folder = "",
                                 bool unattended = false) {
  char pattern[] = "/tmp/kvrun-XXXXXX";
  const char* dir = ::mkdtemp(pattern);
  KvProgramRun run;
  if (!dir) return run;
  const std::string out = std::string(dir) + "/out", err = std::string(dir) + "/err";
  std::string line = "cd " + KvShellWord(folder.empty() ? "." : folder) + " && " +
                     (unattended ? "" : "unset KV_UNATTENDED; ") + "unset KV_SCREENSHOTS; " +
                     command;
  const int status =
      std::system(("bash -c " + KvShellWord(line) + " </dev/null >" + out + " 2>" + err).c_str());
  if (status != -1 && WIFEXITED(status)) run.fExit = WEXITSTATUS(status);
  run.fOut = KvReadText(out);
  run.fErr = KvReadText(err);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return run;
}

namespace kvprogramrun {

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// One line against a pattern line whose "…" matches any characters.
inline bool LineMatches(const std::string& pattern, const std::string& line) {
  static const std::string kGap = "\xE2\x80\xA6";
  const size_t gap = pattern.find(kGap);
  if (gap == std::string::npos) return pattern == line;
  if (line.compare(0, gap, pattern, 0, gap) != 0) return false;
  const std::string rest = pattern.substr(gap + kGap.size());
  for (size_t at = gap; at <= line.size(); ++at)
    if (LineMatches(rest, line.substr(at))) return true;
  return false;
}

inline bool Matches(const std::vector<std::string>& pattern, size_t p,
                    const std::vector<std::string>& lines, size_t l) {
  if (p == pattern.size()) return l == lines.size();
  if (pattern[p] == "\xE2\x80\xA6") {
    for (size_t skip = l; skip <= lines.size(); ++skip)
      if (Matches(pattern, p + 1, lines, skip)) return true;
    return false;
  }
  return l < lines.size() && LineMatches(pattern[p], lines[l]) &&
         Matches(pattern, p + 1, lines, l + 1);
}

}  // namespace kvprogramrun

// Whether the text reads as the expected one, line by line, with its gaps.
inline bool KvTextMatches(const std::string& expected, const std::string& text) {
  return kvprogramrun::Matches(kvprogramrun::Lines(expected), 0, kvprogramrun::Lines(text), 0);
}
