// The INF reader of the stand-in layer. Grammar, by logical line (a "\" at a
// line's end joins the next line): ";" outside quotes starts a comment;
// "[name]" starts a section (a "[" without "]" starts one no name finds);
// otherwise a line is [key "="] field {"," field}, where a field is trimmed
// and a double-quoted part keeps its blanks and commas, "" standing for a
// quote. Lines before any section belong to none.
#include "platform/win32/setup/infreader.h"

#include "platform/win32/ansi/ansicodec.h"
#include "platform/win32/base/wstr.h"

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r'; }

// Splits one logical line into its key and fields; answers false for a line
// holding nothing but blanks and a comment.
bool SplitLine(std::u16string_view line, KvInfLine* out) {
  std::vector<std::u16string> parts;
  std::u16string field, key;
  // Blanks are trimmed outside quotes only: the quoted part of a field runs
  // from `quotedFrom` to `quotedTo` in it.
  size_t quotedFrom = std::u16string::npos, quotedTo = 0;
  bool quoted = false, any = false, keyDone = false;
  auto take = [&] {
    size_t a = 0, b = field.size();
    while (a < b && a < quotedFrom && IsBlank(field[a])) ++a;
    while (b > a && (quotedFrom == std::u16string::npos || b > quotedTo) && IsBlank(field[b - 1]))
      --b;
    std::u16string text = field.substr(a, b - a);
    field.clear();
    quotedFrom = std::u16string::npos;
    quotedTo = 0;
    return text;
  };
  for (size_t i = 0; i < line.size(); ++i) {
    char16_t c = line[i];
    if (quoted) {
      if (c == u'"' && i + 1 < line.size() && line[i + 1] == u'"') {
        field += u'"';
        ++i;
      } else if (c == u'"') {
        quoted = false;
        quotedTo = field.size();
      } else {
        field += c;
      }
      continue;
    }
    if (c == u';') break;
    if (c == u'"') {
      quoted = any = true;
      if (quotedFrom == std::u16string::npos) quotedFrom = field.size();
      continue;
    }
    if (c == u'=' && !keyDone && parts.empty()) {
      key = take();
      keyDone = any = true;
      continue;
    }
    if (c == u',') {
      parts.push_back(take());
      any = true;
      continue;
    }
    if (!IsBlank(c)) any = true;
    field += c;
  }
  if (!any) return false;
  // An unclosed quote runs to the line's end.
  if (quoted) quotedTo = field.size();
  parts.push_back(take());
  out->fKey = keyDone ? key : std::u16string();
  out->fFields = std::move(parts);
  return true;
}

}  // namespace

const KvInfSection* KvInfFile::Find(std::u16string_view name) const {
  for (const auto& s : fSections)
    if (s.fUsable && KvNameEquals(s.fName, name)) return &s;
  return nullptr;
}

KvInfFile KvParseInf(const std::vector<uint8_t>& bytes) {
  std::u16string text = KvDecodeTextFile(bytes);
  KvInfFile inf;
  KvInfSection* current = nullptr;
  size_t at = 0;
  while (at < text.size()) {
    std::u16string line;
    // Gather one logical line, following "\" continuations.
    while (at < text.size()) {
      size_t end = text.find(u'\n', at);
      if (end == std::u16string::npos) end = text.size();
      std::u16string piece = KvTrimBlanks(std::u16string_view(text).substr(at, end - at));
      at = end + 1;
      if (!piece.empty() && piece.back() == u'\\') {
        line += piece.substr(0, piece.size() - 1);
        continue;
      }
      line += piece;
      break;
    }
    line = KvTrimBlanks(line);
    if (line.empty() || line[0] == u';') continue;
    if (line[0] == u'[') {
      size_t close = line.find(u']');
      KvInfSection s;
      s.fUsable = close != std::u16string::npos;
      if (s.fUsable) s.fName = KvTrimBlanks(std::u16string_view(line).substr(1, close - 1));
      inf.fSections.push_back(std::move(s));
      current = &inf.fSections.back();
      continue;
    }
    KvInfLine parsed;
    if (current && SplitLine(line, &parsed)) current->fLines.push_back(std::move(parsed));
  }
  return inf;
}

bool KvIsWin4Inf(const KvInfFile& inf) {
  const KvInfSection* version = inf.Find(u"Version");
  if (!version) return false;
  for (const auto& line : version->fLines) {
    if (!KvNameEquals(line.fKey, u"Signature") || line.fFields.empty()) continue;
    const std::u16string& s = line.fFields[0];
    return KvNameEquals(s, u"$Windows NT$") || KvNameEquals(s, u"$Chicago$") ||
           KvNameEquals(s, u"$Windows 95$");
  }
  return false;
}
