// The script lines of the hosts that play the system around a deliverable:
// words split at blanks, a word in double quotes may hold blanks and the
// escapes \\, \" and \xNN, "#" starts a comment; and bytes shown as the
// transcripts show them.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

using Words = std::vector<std::string>;

inline bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// False for an unterminated quote or a bad escape.
inline bool Split(const std::string& line, Words* words) {
  words->clear();
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    if (line[i] == '#') break;
    std::string word;
    if (line[i] != '"') {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') word += line[i++];
      words->push_back(word);
      continue;
    }
    for (++i;; ++i) {
      if (i >= line.size()) return false;  // unterminated
      if (line[i] == '"') break;
      if (line[i] != '\\') {
        word += line[i];
        continue;
      }
      if (++i >= line.size()) return false;
      if (line[i] == 'x') {
        if (i + 2 >= line.size() || !IsHexDigit(line[i + 1]) || !IsHexDigit(line[i + 2]))
          return false;
        word += static_cast<char>(std::stoi(line.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        word += line[i];
      }
    }
    ++i;
    words->push_back(word);
  }
  return true;
}

// Bytes as the transcript shows them: printable ASCII, others as \xNN.
inline std::string Show(std::string_view bytes) {
  std::string out;
  char hex[8];
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"') {
      out += static_cast<char>(c);
    } else {
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}
