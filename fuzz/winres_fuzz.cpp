// The resources a desktop program reads from files: a file's version block
// (fixed part), a bitmap resource (DIB) selected and stretched, and a
// dialog template built into windows and run with nobody at the keyboard.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/win32/gdi/gdi.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/system/verinfo.h"
#include "platform/win32/window/winuser.h"

namespace {

void VersionBlock(const std::vector<uint8_t>& bytes) {
  KvMachineSetFileVersionBlock(u"fuzz.dll", bytes);
  const DWORD size = GetFileVersionInfoSizeA("fuzz.dll", nullptr);
  if (size == 0) return;
  std::vector<uint8_t> block(size);
  if (!GetFileVersionInfoA("fuzz.dll", 0, size, block.data())) return;
  void* value = nullptr;
  UINT length = 0;
  if (VerQueryValueA(block.data(), "\\", &value, &length)) {
    volatile DWORD sink = static_cast<const VS_FIXEDFILEINFO*>(value)->dwFileVersionLS;
    (void)sink;
  }
  // The tree below the fixed part: the translation, then a text of the
  // table it names, read to its end.
  if (VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length) && length >= 4) {
    const auto* words = static_cast<const uint8_t*>(value);
    volatile uint8_t sink = words[length - 1];
    (void)sink;
  }
  for (const char16_t* key :
       {u"\\StringFileInfo\\040904b0\\FileDescription", u"\\StringFileInfo\\040904E4\\ProductName"})
    if (VerQueryValueW(block.data(), key, &value, &length) && length > 0) {
      volatile char16_t sink = static_cast<const char16_t*>(value)[length - 1];
      (void)sink;
    }
}

void Bitmap(const std::vector<uint8_t>& bytes) {
  KvSetModuleResource(u"", KvResourceKey{kRtBitmap, u""}, KvResourceKey{1, u""}, 0, bytes);
  HANDLE image = LoadImageA(nullptr, reinterpret_cast<LPCSTR>(uintptr_t{1}), IMAGE_BITMAP, 0, 0,
                            LR_CREATEDIBSECTION);
  if (!image) return;
  BITMAP info{};
  GetObjectA(image, sizeof info, &info);
  HDC from = CreateCompatibleDC(nullptr);
  HDC to = CreateCompatibleDC(nullptr);
  HGDIOBJ previous = SelectObject(from, image);
  StretchBlt(to, 0, 0, 10, 10, from, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
  SelectObject(from, previous);
  DeleteDC(from);
  DeleteDC(to);
  DeleteObject(image);
}

void DialogTemplate(const std::vector<uint8_t>& bytes) {
  KvSetModuleResource(u"", KvResourceKey{kRtDialog, u""}, KvResourceKey{1, u""}, 0, bytes);
  DialogBoxParamW(nullptr, MAKEINTRESOURCEW(1), nullptr, nullptr, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::vector<uint8_t> bytes(data + 1, data + size);
  switch (data[0] % 3) {
    case 0:
      VersionBlock(bytes);
      break;
    case 1:
      Bitmap(bytes);
      break;
    default:
      DialogTemplate(bytes);
      break;
  }
  KvClearModuleResources(u"");
  kvwin::ResetWindows();
  return 0;
}
