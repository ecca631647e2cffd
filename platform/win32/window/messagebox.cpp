// Message boxes of the stand-in layer. Their state is kept in the machine
// key HKEY_LOCAL_MACHINE\KvMachine\MessageBoxes:
//   "Answers" (REG_BINARY): the queued answers, each an int32 LE
//   "Records" (REG_BINARY): the boxes shown, each
//       type u32 | answer i32 | text length u32 | text UTF-16LE
//       | caption length u32 | caption UTF-16LE   (lengths in code units)
#include "platform/win32/window/messagebox.h"

#include <iconv.h>

#include <cstring>

#include "platform/win32/registry/machine.h"
#include "platform/win32/registry/registry.h"
#include "support/lebytes.h"

namespace {

const char16_t kKey[] = u"HKEY_LOCAL_MACHINE\\KvMachine\\MessageBoxes";

KvRegPath KeyPath() { return KvSplitKeyPath(kKey); }

std::vector<uint8_t> ValueOf(const KvRegKey& root, const char16_t* name) {
  KvRegKey* key = KvMachine::Find(root, KeyPath());
  KvRegValue* v = key ? key->FindValue(name) : nullptr;
  return v ? v->fData : std::vector<uint8_t>();
}

void PutText(std::vector<uint8_t>& out, const std::u16string& text) {
  AppendU32(out, static_cast<uint32_t>(text.size()));
  AppendUtf16(out, text);
}

// Decodes the stored records; a cut record ends the list.
std::vector<kvwin::MessageBoxRecord> DecodeRecords(const std::vector<uint8_t>& data) {
  std::vector<kvwin::MessageBoxRecord> records;
  size_t at = 0;
  auto text = [&](std::u16string* out) {
    if (data.size() - at < 4) return false;
    const size_t n = LoadU32(data.data() + at);
    at += 4;
    if ((data.size() - at) / 2 < n) return false;
    *out = LoadUtf16(data.data() + at, n);
    at += 2 * n;
    return true;
  };
  while (data.size() - at >= 8) {
    kvwin::MessageBoxRecord r{};
    r.type = LoadU32(data.data() + at);
    r.answer = static_cast<int>(LoadU32(data.data() + at + 4));
    at += 8;
    if (!text(&r.text) || !text(&r.caption)) break;
    records.push_back(std::move(r));
  }
  return records;
}

std::u16string FromAnsi(LPCSTR text) {
  std::u16string out;
  if (!text) return out;
  const size_t n = std::strlen(text);
  iconv_t cd = iconv_open("UTF-16LE", "WINDOWS-1252");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    for (size_t i = 0; i < n; ++i) out.push_back(static_cast<unsigned char>(text[i]));
    return out;
  }
  std::string in(text, n);
  std::vector<char> buffer(4 * n + 4);
  char* src = in.data();
  size_t srcLeft = n;
  char* dst = buffer.data();
  size_t dstLeft = buffer.size();
  while (srcLeft > 0 && iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1)) {
    // An unmapped byte becomes U+FFFD and the conversion goes on.
    if (dstLeft < 2) break;
    *dst++ = static_cast<char>(0xFD);
    *dst++ = static_cast<char>(0xFF);
    dstLeft -= 2;
    ++src;
    --srcLeft;
  }
  iconv_close(cd);
  const size_t bytes = buffer.size() - dstLeft;
  for (size_t i = 0; i + 1 < bytes; i += 2)
    out.push_back(static_cast<char16_t>(static_cast<unsigned char>(buffer[i]) |
                                        static_cast<unsigned char>(buffer[i + 1]) << 8));
  return out;
}

std::u16string WideOf(LPCWSTR text) {
  std::u16string out;
  if (text)
    while (*text) out.push_back(*text++);
  return out;
}

int Show(std::u16string text, std::u16string caption, UINT type) {
  int answer = (type & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;
  KvMachine::Get().Write([&](KvRegKey& root) {
    std::vector<uint8_t> answers = ValueOf(root, u"Answers");
    if (answers.size() >= 4) {
      answer = static_cast<int>(LoadU32(answers.data()));
      answers.erase(answers.begin(), answers.begin() + 4);
    }
    std::vector<uint8_t> records = ValueOf(root, u"Records");
    AppendU32(records, type);
    AppendU32(records, static_cast<uint32_t>(answer));
    PutText(records, text);
    PutText(records, caption);
    KvRegKey* key = KvMachine::Create(root, KeyPath());
    key->SetValue(u"Answers", REG_BINARY, answers.data(), answers.size());
    key->SetValue(u"Records", REG_BINARY, records.data(), records.size());
    return true;
  });
  return answer;
}

}  // namespace

int MessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT type) {
  return Show(WideOf(text), WideOf(caption), type);
}

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) {
  return Show(FromAnsi(text), FromAnsi(caption), type);
}

namespace kvwin {

void QueueMessageBoxAnswer(int answer) {
  KvMachine::Get().Write([&](KvRegKey& root) {
    std::vector<uint8_t> answers = ValueOf(root, u"Answers");
    AppendU32(answers, static_cast<uint32_t>(answer));
    KvMachine::Create(root, KeyPath())
        ->SetValue(u"Answers", REG_BINARY, answers.data(), answers.size());
    return true;
  });
}

const std::vector<MessageBoxRecord>& MessageBoxRecords() {
  static thread_local std::vector<MessageBoxRecord> records;
  std::vector<uint8_t> data;
  KvMachine::Get().Read([&](const KvRegKey& root) { data = ValueOf(root, u"Records"); });
  records = DecodeRecords(data);
  return records;
}

void ResetMessageBoxes() {
  KvMachine::Get().Write([&](KvRegKey& root) {
    KvRegKey* key = KvMachine::Find(root, KvSplitKeyPath(u"HKEY_LOCAL_MACHINE\\KvMachine"));
    return key && key->RemoveSubkey(u"MessageBoxes");
  });
}

}  // namespace kvwin
