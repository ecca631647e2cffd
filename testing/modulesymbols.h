// The symbol names of a shared library as nm lists them with the given
// options, for the tests that check what a module exports and what it
// takes from the process that loads it.
#pragma once

#include <cstdio>
#include <memory>
#include <set>
#include <string>

inline std::set<std::string> ModuleSymbols(const std::string& library, const std::string& options) {
  std::set<std::string> names;
  const std::string command = "nm " + options + " '" + library + "' 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return names;
  char line[4096];
  while (fgets(line, sizeof line, pipe.get())) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    // "<address> <type> <name>", or "<type> <name>" for undefined ones; a
    // demangled name may hold spaces.
    size_t at = s.find_first_not_of(' ');
    if (at != std::string::npos && s.size() > at + 2 && s[at + 1] != ' ') at = s.find(' ', at) + 1;
    names.insert(at + 2 <= s.size() ? s.substr(at + 2) : s);
  }
  return names;
}
