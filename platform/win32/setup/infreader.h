// The INF reader of the stand-in layer's Setup API.
#pragma once

#include <string>
#include <vector>

struct KvInfLine {
  std::u16string fKey;  // empty for a line without "="
  std::vector<std::u16string> fFields;
};
struct KvInfSection {
  std::u16string fName;
  bool fUsable = true;  // false for a header without its closing bracket
  std::vector<KvInfLine> fLines;
};
struct KvInfFile {
  std::vector<KvInfSection> fSections;
  // The first section of that name (without case), or null.
  const KvInfSection* Find(std::u16string_view name) const;
};

// Parses a file's bytes: UTF-16LE with its byte-order mark, else ANSI.
KvInfFile KvParseInf(const std::vector<uint8_t>& bytes);
// Whether [Version] "Signature" names a Windows 4 style INF ("$Windows NT$",
// "$Chicago$" or "$Windows 95$", any case).
bool KvIsWin4Inf(const KvInfFile& inf);
