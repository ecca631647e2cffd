// Small helpers of the fuzz targets: reading one object the way a hostile
// stream can refuse it, and the in-memory simulated machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "framework/object/persist/persist.h"
#include "framework/pipeline/chain/peripheral.h"
#include "framework/pipeline/commands/command.h"
#include "platform/rw/bstream.h"
#include "platform/rw/estream.h"
#include "platform/rw/pstream.h"
#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"

namespace fuzz {

// A folder of the process's own under /tmp, made when first asked for and
// removed with all it holds when the process ends (a target's run ends by
// exit()), so that runs leave no folders behind.
class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    fPath = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(fPath, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& Path() const { return fPath; }

 private:
  std::string fPath;
};

// One object from a stream or a file; null when there is none or the class
// library refused it (its exceptions included).
inline MPersistentObject* ReadObject(RWvistream& in) {
  MPersistentObject* obj = nullptr;
  try {
    MPersistentObject::ReadFromStream(in, obj);
  } catch (const RWxmsg&) {
    return nullptr;
  }
  return obj;
}
inline MPersistentObject* ReadObject(RWFile& in) {
  MPersistentObject* obj = nullptr;
  try {
    MPersistentObject::ReadFromFile(in, obj);
  } catch (const RWxmsg&) {
    return nullptr;
  }
  return obj;
}

// One object read from the bytes in each stream kind (binary, portable,
// and with withEndian the endian stream) and in the file form; every
// object read is handed to use, which owns it.
template <class Use>
void ReadInEveryForm(const uint8_t* data, size_t size, bool withEndian, Use use) {
  {
    RWbistream in(data, size);
    if (MPersistentObject* obj = ReadObject(in)) use(obj);
  }
  {
    RWpistream in(data, size);
    if (MPersistentObject* obj = ReadObject(in)) use(obj);
  }
  if (withEndian) {
    RWeistream in(data, size);
    if (MPersistentObject* obj = ReadObject(in)) use(obj);
  }
  RWFile file(data, size);
  if (MPersistentObject* obj = ReadObject(file)) use(obj);
}

// The simulated machine lives in memory only, whatever the environment.
inline void UseInMemoryMachine() {
  static const bool done = [] {
    ::unsetenv("KV_MACHINE_DIR");
    return true;
  }();
  (void)done;
}

// Hands a restored job object to a device: a command to its handler, an
// attribute to its setter. Document and page boundaries stay the harness's
// own, and peripherals are not offered.
inline void Offer(GPeripheral* device, const GCountedPtr& held) {
  MPersistentObject* obj = held.Get();
  if (auto* command = dynamic_cast<GCommand*>(obj)) {
    if (dynamic_cast<GDocumentEvent*>(obj) || dynamic_cast<GPageEvent*>(obj)) return;
    command->Accept(device);
  } else if (auto* attribute = dynamic_cast<GAttribute*>(obj);
             attribute && !dynamic_cast<GPeripheral*>(obj)) {
    attribute->Accept(device);
  }
}

// The input read a byte at a time; past its end every byte is 0.
struct ByteReader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t Byte() { return at < size ? data[at++] : 0; }
};

}  // namespace fuzz
