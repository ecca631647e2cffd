// Language and character services of the stand-in layer.
#include "platform/win32/resource/nls.h"

#include "platform/win32/registry/machine.h"
#include "support/lebytes.h"

namespace {

const char16_t kNamesKey[] = u"HKEY_LOCAL_MACHINE\\KvMachine\\Names";

struct Range {
  char16_t fFirst;
  char16_t fLast;
};

// Letter blocks above Latin-1: Latin Extended, Greek, Cyrillic, Hebrew,
// Arabic, kana, CJK ideographs, Hangul and the full-width forms.
constexpr Range kLetters[] = {
    {0x0100, 0x024F}, {0x0386, 0x03FF}, {0x0400, 0x0481}, {0x048A, 0x052F}, {0x05D0, 0x05EA},
    {0x0620, 0x064A}, {0x0660, 0x0669}, {0x3041, 0x3096}, {0x30A1, 0x30FA}, {0x4E00, 0x9FFF},
    {0xAC00, 0xD7A3}, {0xFF10, 0xFF19}, {0xFF21, 0xFF3A}, {0xFF41, 0xFF5A},
};

}  // namespace

LANGID GetUserDefaultUILanguage() {
  KvRegValue value;
  if (KvMachineGetValue(kNamesKey, u"UILanguage", &value) && value.fData.size() == 4)
    return static_cast<LANGID>(LoadU16(value.fData.data()));
  return MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT);
}

void KvMachineSetUILanguage(LANGID language) {
  KvMachineSetDword(kNamesKey, u"UILanguage", language);
}

BOOL IsCharAlphaNumericW(WCHAR c) {
  if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) return TRUE;
  if (c < 0xAA) return FALSE;
  if (c <= 0xFF) {
    // Latin-1: the two ordinal indicators, micro, the superscript digits
    // and the letters from U+00C0 except the two operators.
    return c == 0xAA || c == 0xB2 || c == 0xB3 || c == 0xB5 || c == 0xB9 || c == 0xBA ||
           (c >= 0xC0 && c != 0xD7 && c != 0xF7);
  }
  for (const Range& r : kLetters)
    if (c >= r.fFirst && c <= r.fLast) return TRUE;
  return FALSE;
}
