// A checker of the Document Structuring Conventions 3.0: header, (atend)
// answers, balanced Begin/End pairs, page ordinals, page count, %%EOF, line
// lengths.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

struct DscDocument {
  std::vector<std::string> errors;             // empty: the document conforms
  std::map<std::string, std::string> header;   // "%%Key:" -> value, of the header
  std::map<std::string, std::string> trailer;  // the same, of the trailer
  std::vector<std::string> pageLabels;
  int pages = 0;        // %%Page: comments
  bool binary = false;  // %%DocumentData: Binary
  bool ok() const { return errors.empty(); }
  std::string Report() const;
};

// Parses a document. Leading end-of-job and protocol start bytes (0x04,
// 0x01 0x4D) and a trailing 0x04 are skipped.
DscDocument ParseDsc(std::string_view text);
