// The universal driver's printer description.
#include "platform/unidrv/unidesc.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/win32/base/wstr.h"

namespace {

// Turns the text of a printer description into a KvUniDescription and makes a sheet's item set
// from it. KvLoadUniDescription reads a file whole and passes it to KvParseUniDescription, which
// splits a line into words, chooses by the first word and collects into a local description. An
// option joins the feature read last, so the order of those lines matters; selections and
// constraints are checked after the last line, because the options they refer to may come later.
// The caller's object is replaced once these checks have passed.
struct Line {
  std::vector<std::string> words;
  std::vector<bool> quoted;
};

// False with `error` set for an unterminated quote or a bad escape.
bool SplitLine(std::string_view text, Line* line, std::string* error) {
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    std::string word;
    if (c == '"') {
      ++i;
      bool closed = false;
      while (i < text.size()) {
        const char d = text[i++];
        if (d == '"') {
          closed = true;
          break;
        }
        // A backslash that ends the line is reported as a bad escape, before the missing quote is
        // noticed.
        if (d == '\\') {
          if (i >= text.size() || (text[i] != '\\' && text[i] != '"')) {
            *error = "bad escape in a quoted word";
            return false;
          }
          word += text[i++];
          continue;
        }
        word += d;
      }
      if (!closed) {
        *error = "unterminated quote";
        return false;
      }
      // The word ends at its closing quote, so "a"b gives the two words a and b, and an empty pair
      // of quotes still counts as a word.
      line->words.push_back(word);
      line->quoted.push_back(true);
      continue;
    }
    // A resource id "#N" stands where a name may; any other "#" starts a
    // comment.
    if (c == '#' && !(line->words.size() == 2 && line->words[0] == "option")) break;
    // The word runs to the next blank, so a "#" or a quote inside it is kept: a#b is one word and
    // starts no comment.
    while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r')
      word += text[i++];
    line->words.push_back(word);
    line->quoted.push_back(false);
  }
  return true;
}

// Accepts a whole decimal number from low to high and leaves `value` alone otherwise. Empty text
// is refused first, since strtol would read it as 0 with nothing left over.
bool Number(const std::string& text, long low, long high, long* value) {
  if (text.empty()) return false;
  // strtol reports overflow through errno and does not reset it, so an old error would otherwise
  // refuse a good number.
  errno = 0;
  char* end = nullptr;
  const long n = std::strtol(text.c_str(), &end, 10);
  if (errno || *end || n < low || n > high) return false;
  *value = n;
  return true;
}

// Takes printable ASCII without blanks or double quotes. Quoted words pass the same test, so
// quoting does not let a blank into a keyword.
bool IsKeyword(const std::string& word) {
  if (word.empty()) return false;
  for (unsigned char c : word)
    if (c <= ' ' || c == '"' || c >= 0x7F) return false;
  return true;
}

}  // namespace

std::unique_ptr<KvUniItems> KvUniDescription::MakeItems(DWORD sheet) const {
  std::vector<KvUniFeature> features;
  std::vector<KvUniSetting> settings = fSettings;
  for (const KvUniFeature& f : fFeatures) {
    // The sheets are bits: a feature on both passes for either sheet and is then an item, not a
    // setting.
    if (f.fSheets & sheet) {
      features.push_back(f);
    } else if (!f.fKeyword.empty() && !f.fOptions.empty()) {
      // The index holds for a parsed description, which has no selection past its options. A
      // feature of the other sheet without a keyword has no name to be asked by and is left out.
      settings.push_back({f.fKeyword, f.fOptions[static_cast<size_t>(f.fSelection)].fKeyword});
    }
  }
  return std::make_unique<KvUniItems>(std::move(features), fConstraints, std::move(settings));
}

bool KvParseUniDescription(std::string_view text, KvUniDescription* out, std::string* error) {
  KvUniDescription d;
  size_t number = 0;
  std::string fault;
  // Reads `number` by reference, so the checks after the last line can set it back to the
  // statement at fault.
  const auto fail = [&](const std::string& what) {
    if (error) *error = "line " + std::to_string(number) + ": " + what;
    return false;
  };
  // Line numbers kept in step with fConstraints and fFeatures, entry for entry, for the checks
  // that run after reading.
  std::vector<size_t> constraintLines, featureLines;
  while (!text.empty()) {
    ++number;
    const size_t end = text.find('\n');
    const std::string_view raw = text.substr(0, end);
    // The last line may lack its newline. Without this case npos + 1 would wrap to 0 and the same
    // text would be read again without end.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    Line line;
    if (!SplitLine(raw, &line, &fault)) return fail(fault);
    const std::vector<std::string>& w = line.words;
    if (w.empty()) continue;
    const std::string& verb = w[0];
    long n = 0;
    if (verb == "feature") {
      if (w.size() < 3 || !(w[1] == "-" || IsKeyword(w[1])))
        return fail("a feature needs a keyword (or -) and a name");
      KvUniFeature f;
      if (w[1] != "-") f.fKeyword = w[1];
      for (const KvUniFeature& other : d.fFeatures)
        if (!f.fKeyword.empty() && other.fKeyword == f.fKeyword)
          return fail("feature " + f.fKeyword + " is described twice");
      f.fName = KvFromUtf8(w[2]);
      for (size_t i = 3; i < w.size(); i += 2) {
        if (i + 1 >= w.size()) return fail("\"" + w[i] + "\" needs a value");
        // A number out of range fails this test and falls through to the last branch, so "pub 256"
        // is reported as a bad attribute.
        if (w[i] == "pub" && Number(w[i + 1], 1, 255, &n)) {
          f.fPubId = static_cast<BYTE>(n);
        } else if (w[i] == "sel" && Number(w[i + 1], 0, 0xFFFF, &n)) {
          f.fSelection = n;
        } else if (w[i] == "on" &&
                   (w[i + 1] == "document" || w[i + 1] == "device" || w[i + 1] == "both")) {
          f.fSheets = w[i + 1] == "document" ? OEMCUIP_DOCPROP
                      : w[i + 1] == "device" ? OEMCUIP_PRNPROP
                                             : OEMCUIP_DOCPROP | OEMCUIP_PRNPROP;
        } else {
          return fail("bad feature attribute \"" + w[i] + " " + w[i + 1] + "\"");
        }
      }
      d.fFeatures.push_back(std::move(f));
      featureLines.push_back(number);
    } else if (verb == "option") {
      if (d.fFeatures.empty()) return fail("an option before any feature");
      if (w.size() != 3 || !IsKeyword(w[1])) return fail("an option needs a keyword and a name");
      KvUniOption o;
      o.fKeyword = w[1];
      // Quoting decides: #5 is a resource id, "#5" in quotes is a name, and a lone # is a name
      // too.
      if (!line.quoted[2] && w[2].size() > 1 && w[2][0] == '#') {
        if (!Number(w[2].substr(1), 1, 0xFFFF, &n)) return fail("bad resource id " + w[2]);
        o.fNameId = static_cast<WORD>(n);
      } else {
        o.fName = KvFromUtf8(w[2]);
        if (o.fName.empty()) return fail("an option's name is empty");
      }
      d.fFeatures.back().fOptions.push_back(std::move(o));
    } else if (verb == "setting") {
      if (w.size() != 3 || !IsKeyword(w[1])) return fail("a setting needs a keyword and a value");
      d.fSettings.push_back({w[1], w[2]});
    } else if (verb == "constraint") {
      if (w.size() != 5) return fail("a constraint needs two features and their options");
      d.fConstraints.push_back({w[1], w[2], w[3], w[4]});
      constraintLines.push_back(number);
    } else if (verb == "paper" || verb == "bin" || verb == "media") {
      const bool paper = verb == "paper";
      long width = 0, height = 0;
      // A paper has three words or five; four would be a width without its height and is refused.
      if ((w.size() != 3 && !(paper && w.size() == 5)) ||
          !Number(w[1], 1, verb == "media" ? 0x7FFFFFFF : 0xFFFF, &n) ||
          (w.size() == 5 &&
           (!Number(w[3], 1, 100000, &width) || !Number(w[4], 1, 100000, &height))))
        return fail("a " + verb + " needs an id and a name" + (paper ? " (and its size)" : ""));
      KvUniDriverList& list = paper ? d.fPapers : verb == "bin" ? d.fBins : d.fMedia;
      list.fIds.push_back(static_cast<WORD>(n));
      list.fNames.push_back(KvFromUtf8(w[2]));
      // A paper given without a size adds 0 by 0, which keeps the sizes in step with the ids and
      // names.
      if (paper) list.fSizes.emplace_back(width, height);
    } else if (verb == "oem") {
      if (w.size() != 3 || !IsKeyword(w[1])) return fail("oem data needs a key and a value");
      d.fOemData.emplace_back(w[1], w[2]);
    } else {
      return fail("unknown statement \"" + verb + "\"");
    }
  }
  for (size_t i = 0; i < d.fFeatures.size(); ++i) {
    const KvUniFeature& f = d.fFeatures[i];
    // A selection of 0 passes even for a feature without options; "sel 2" needs at least three.
    if (f.fSelection > 0 && f.fSelection >= static_cast<LONG>(f.fOptions.size())) {
      number = featureLines[i];
      return fail("feature " + (f.fKeyword.empty() ? "-" : f.fKeyword) +
                  ": its selection has no option");
    }
  }
  // Constraints name features and options described anywhere in the file.
  const auto known = [&](const std::string& feature, const std::string& option) {
    // A feature without a keyword answers to its public id, as pub:17. If several share that id,
    // the search goes on until one of them has the option.
    for (const KvUniFeature& f : d.fFeatures)
      if (f.fKeyword.empty() ? "pub:" + std::to_string(f.fPubId) == feature : f.fKeyword == feature)
        for (const KvUniOption& o : f.fOptions)
          if (o.fKeyword == option) return true;
    return false;
  };
  for (size_t i = 0; i < d.fConstraints.size(); ++i) {
    const KvUniConstraint& c = d.fConstraints[i];
    number = constraintLines[i];
    if (!known(c.fIf, c.fIfOption)) return fail("no option " + c.fIf + " " + c.fIfOption);
    if (!known(c.fThen, c.fOption)) return fail("no option " + c.fThen + " " + c.fOption);
  }
  *out = std::move(d);
  return true;
}

bool KvLoadUniDescription(const std::string& path, KvUniDescription* out, std::string* error) {
  // Binary mode leaves line ends as they are; SplitLine skips the carriage return of a CRLF file
  // as a blank.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = path + ": cannot be read";
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return KvParseUniDescription(text.str(), out, error);
}
