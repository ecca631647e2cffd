// The application object's language and country of the usage report.
#include "toolbox/app/toolboxapp.h"

#include <cstring>

#include "platform/win32/resource/loadstring.h"

namespace {

// String 1592 of the resource module names the language of the texts.
constexpr UINT kLanguageString = 1592;
// Four characters and the NUL: a code such as three capital letters.
constexpr int kLanguageStringSize = 5;

// One row a first letter and its further test: the character at `position`
// (0: no test) must be `test`. The rows of a letter are tried in order.
struct LanguageRow {
  char first;
  int position;
  char test;
  const char* language;
  const char* country;
};
const LanguageRow kLanguages[] = {
    {'A', 0, 0, "ar", "SA"},   {'C', 2, 'S', "zh", "CN"}, {'C', 2, 'T', "zh", "TW"},
    {'C', 1, 'Z', "cs", "CZ"}, {'D', 1, 'A', "da", "DK"}, {'D', 1, 'U', "nl", "NL"},
    {'F', 1, 'I', "fi", "FI"}, {'F', 1, 'R', "fr", "FR"}, {'G', 1, 'E', "de", "DE"},
    {'G', 1, 'R', "el", "GR"}, {'H', 1, 'E', "he", "IL"}, {'H', 1, 'U', "hu", "HU"},
    {'I', 0, 0, "it", "IT"},   {'J', 0, 0, "ja", "JP"},   {'K', 0, 0, "ko", "KR"},
    {'N', 0, 0, "no", "NO"},   {'P', 2, 'L', "pl", "PL"}, {'P', 2, 'R', "pt", "PT"},
    {'P', 2, 'B', "pt", "BR"}, {'R', 0, 0, "ru", "RU"},   {'S', 1, 'P', "es", "ES"},
    {'S', 1, 'W', "sv", "SE"}, {'T', 0, 0, "tr", "TR"},   {'U', 0, 0, "en", "GB"},
};

void Put(char* out, const char* code) { std::memcpy(out, code, 3); }

}  // namespace

void CToolboxApp::GetLanguageAndCountry(char* language, char* country) {
  char text[kLanguageStringSize] = {};
  LoadStringA(fResourceModule, kLanguageString, text, sizeof text);
  bool listed = false;
  for (const LanguageRow& row : kLanguages) {
    if (row.first != text[0]) continue;
    listed = true;
    if (row.position == 0 || text[row.position] == row.test) {
      Put(language, row.language);
      Put(country, row.country);
      return;
    }
  }
  if (listed) return;
  Put(language, "en");
  Put(country, "US");
}
