// System parameters of the stand-in layer.
#include "platform/win32/system/sysparams.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/win32/base/kernel.h"
#include "platform/win32/registry/machine.h"

namespace {

const char16_t kNamesKey[] = u"HKEY_LOCAL_MACHINE\\KvMachine\\Names";

// Clearing the record first also terminates the name: at most LF_FACESIZE - 1 units are copied, so
// a longer face is cut and the last unit stays zero.
void SetFont(LOGFONTW* font, std::u16string_view face, LONG height, LONG weight) {
  *font = {};
  font->lfHeight = height;
  font->lfWeight = weight;
  const size_t n = std::min<size_t>(face.size(), LF_FACESIZE - 1);
  std::memcpy(font->lfFaceName, face.data(), n * sizeof(WCHAR));
}

}  // namespace

BOOL SystemParametersInfoW(UINT action, UINT size, void* data, UINT) {
  auto* metrics = static_cast<NONCLIENTMETRICSW*>(data);
  // The null test comes before cbSize is read. The caller must fill in cbSize as well as pass the
  // size.
  if (action != SPI_GETNONCLIENTMETRICS || !metrics || size != sizeof *metrics ||
      metrics->cbSize != sizeof *metrics) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string face = u"Tahoma";
  KvRegValue v;
  if (KvMachineGetValue(kNamesKey, u"MessageFont", &v) && v.fData.size() >= 2) {
    // The setting is raw bytes, so it is copied into UTF-16 units; an odd last byte is dropped.
    face.assign(v.fData.size() / 2, u'\0');
    std::memcpy(face.data(), v.fData.data(), face.size() * 2);
    // Cuts the face at its first NUL, so a stored terminator does not count as part of the name.
    face.resize(std::char_traits<char16_t>::length(face.c_str()));
  }
  *metrics = {};
  // The clearing above wiped the caller's cbSize, so it is written back.
  metrics->cbSize = sizeof *metrics;
  metrics->iBorderWidth = 1;
  metrics->iScrollWidth = metrics->iScrollHeight = 16;
  metrics->iCaptionWidth = metrics->iCaptionHeight = 18;
  metrics->iSmCaptionWidth = metrics->iSmCaptionHeight = 12;
  metrics->iMenuWidth = metrics->iMenuHeight = 18;
  // A negative height asks for character height rather than cell height. The captions are bold
  // (700), the other three fonts normal (400), all in the same face.
  SetFont(&metrics->lfCaptionFont, face, -11, 700);
  SetFont(&metrics->lfSmCaptionFont, face, -11, 700);
  SetFont(&metrics->lfMenuFont, face, -11, 400);
  SetFont(&metrics->lfStatusFont, face, -11, 400);
  SetFont(&metrics->lfMessageFont, face, -11, 400);
  return TRUE;
}

void KvMachineSetMessageFont(std::u16string_view face) {
  KvMachineSetString(kNamesKey, u"MessageFont", face);
}
