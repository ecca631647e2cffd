// Message boxes of the stand-in layer. Their state is kept in the machine
// key HKEY_LOCAL_MACHINE\KvMachine\MessageBoxes:
//   "Answers" (REG_BINARY): the queued answers, each an int32 LE
//   "Records" (REG_BINARY): the boxes shown, each
//       type u32 | answer i32 | text length u32 | text UTF-16LE
//       | caption length u32 | caption UTF-16LE   (lengths in code units)
#include "platform/win32/window/messagebox.h"

#include <mutex>

#include "platform/win32/registry/machine.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/system/codepage.h"
#include "support/lebytes.h"

namespace {

// Both values sit under this one key, so removing it clears queue and records together.
const char16_t kKey[] = u"HKEY_LOCAL_MACHINE\\KvMachine\\MessageBoxes";

KvRegPath KeyPath() { return KvSplitKeyPath(kKey); }

// A missing key or value reads as no bytes, so a fresh machine looks like one with an empty queue
// and no records. The bytes are a copy: a caller that changes them must store them again with
// SetValue.
std::vector<uint8_t> ValueOf(const KvRegKey& root, const char16_t* name) {
  KvRegKey* key = KvMachine::Find(root, KeyPath());
  KvRegValue* v = key ? key->FindValue(name) : nullptr;
  return v ? v->fData : std::vector<uint8_t>();
}

// The length counts code units, not bytes: "Ask" is written as 3 and then six bytes. DecodeRecords
// relies on the same layout.
void PutText(std::vector<uint8_t>& out, const std::u16string& text) {
  AppendU32(out, static_cast<uint32_t>(text.size()));
  AppendUtf16(out, text);
}

// Decodes the stored records; a cut record ends the list.
std::vector<kvwin::MessageBoxRecord> DecodeRecords(const std::vector<uint8_t>& data) {
  std::vector<kvwin::MessageBoxRecord> records;
  size_t at = 0;
  // Reads one counted text and moves `at` past it, or returns false if the bytes run out.
  auto text = [&](std::u16string* out) {
    if (data.size() - at < 4) return false;
    const size_t n = LoadU32(data.data() + at);
    at += 4;
    // Halving the remaining bytes avoids doubling an untrusted `n`, which could overflow. With 5
    // bytes left, 2 units fit and a length of 3 is refused.
    if ((data.size() - at) / 2 < n) return false;
    *out = LoadUtf16(data.data() + at, n);
    at += 2 * n;
    return true;
  };
  // `at` never passes the end, so the unsigned subtraction cannot wrap. The eight bytes are the
  // type and the answer.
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

std::u16string FromAnsi(LPCSTR text) { return text ? KvFromCodePage(CP_ACP, text) : u""; }

// Null becomes an empty text, as in FromAnsi, so a record does not tell null from "".
std::u16string WideOf(LPCWSTR text) {
  std::u16string out;
  if (text)
    while (*text) out.push_back(*text++);
  return out;
}

// Guards Hook(). Both are function-local statics, so they are ready even when first used during
// static initialisation.
std::mutex& HookMutex() {
  static std::mutex m;
  return m;
}

kvwin::MessageBoxHook& Hook() {
  static kvwin::MessageBoxHook hook;
  return hook;
}

// The queued answer, taken off the queue; false when none is queued.
bool TakeQueuedAnswer(int* answer) {
  bool queued = false;
  // Reading the queue and storing the shortened one happen in a single Write, so two boxes do not
  // take the same answer.
  KvMachine::Get().Write([&](KvRegKey& root) {
    std::vector<uint8_t> answers = ValueOf(root, u"Answers");
    // Without a whole answer `*answer` is left alone, which keeps the default that Show put there.
    if (answers.size() < 4) return false;
    *answer = static_cast<int>(LoadU32(answers.data()));
    // The front is the oldest: with 7 and 4 queued, this call gives 7 and leaves the four bytes of
    // 4.
    answers.erase(answers.begin(), answers.begin() + 4);
    KvMachine::Create(root, KeyPath())
        ->SetValue(u"Answers", REG_BINARY, answers.data(), answers.size());
    queued = true;
    return true;
  });
  return queued;
}

// The answer is settled in steps: the default by button type, then a queued answer over it, then
// the hook's word over both. Only the final answer is recorded and returned.
int Show(std::u16string text, std::u16string caption, UINT type) {
  kvwin::MessageBoxRecord box{std::move(text), std::move(caption), type,
                              (type & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL};
  const bool queued = TakeQueuedAnswer(&box.answer);
  kvwin::MessageBoxHook hook;
  {
    std::lock_guard<std::mutex> lock(HookMutex());
    // The hook is copied and called after the mutex is released, so it may replace itself or show
    // another box without deadlock.
    hook = Hook();
  }
  // Shown outside the machine's lock: the person may take their time.
  if (hook) box.answer = hook(box, queued);
  // The records are read again after the hook has run, so boxes recorded meanwhile are kept. A box
  // shown from inside the hook therefore comes before the outer one.
  KvMachine::Get().Write([&](KvRegKey& root) {
    std::vector<uint8_t> records = ValueOf(root, u"Records");
    AppendU32(records, box.type);
    AppendU32(records, static_cast<uint32_t>(box.answer));
    PutText(records, box.text);
    PutText(records, box.caption);
    KvMachine::Create(root, KeyPath())
        ->SetValue(u"Records", REG_BINARY, records.data(), records.size());
    return true;
  });
  return box.answer;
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

// The reference is to a list kept per thread and refilled by the next call on that thread; copy it
// to compare two states.
const std::vector<MessageBoxRecord>& MessageBoxRecords() {
  static thread_local std::vector<MessageBoxRecord> records;
  std::vector<uint8_t> data;
  KvMachine::Get().Read([&](const KvRegKey& root) { data = ValueOf(root, u"Records"); });
  records = DecodeRecords(data);
  return records;
}

// An empty function removes the hook, since Show tests it before calling.
void SetMessageBoxHook(MessageBoxHook hook) {
  std::lock_guard<std::mutex> lock(HookMutex());
  Hook() = std::move(hook);
}

// The hook and the recorded beeps are left as they are.
void ResetMessageBoxes() {
  KvMachine::Get().Write([&](KvRegKey& root) {
    KvRegKey* key = KvMachine::Find(root, KvSplitKeyPath(u"HKEY_LOCAL_MACHINE\\KvMachine"));
    return key && key->RemoveSubkey(u"MessageBoxes");
  });
}

namespace {
// Beeps are held in process memory, not in the machine's registry like the boxes.
std::mutex sBeepMutex;
std::vector<UINT> sBeeps;
}  // namespace

std::vector<UINT> MessageBeeps() {
  std::lock_guard<std::mutex> lock(sBeepMutex);
  return sBeeps;
}

void ResetMessageBeeps() {
  std::lock_guard<std::mutex> lock(sBeepMutex);
  sBeeps.clear();
}

}  // namespace kvwin

BOOL MessageBeep(UINT type) {
  std::lock_guard<std::mutex> lock(kvwin::sBeepMutex);
  kvwin::sBeeps.push_back(type);
  return TRUE;
}
