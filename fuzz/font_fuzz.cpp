// The stored forms of fonts from arbitrary bytes: font implementations and
// the handles that refer to them through the job's font download table,
// and the text graphics that carry them, in the binary stream kind and the
// file form. The font classes are the concrete test fonts, registered with
// the object factory here, so that a stream reaches the stored parts of
// GFont and GFontImp.
#include <cstddef>
#include <cstdint>

#include "framework/object/persist/persist.h"
#include "fuzz/fuzzsupport.h"
#include "platform/rw/bstream.h"
#include "platform/rw/rwfile.h"
#include "testing/fonttest.h"

namespace {

void Query(MPersistentObject* obj) {
  volatile int32_t sum = 0;
  if (auto* font = dynamic_cast<GFont*>(obj)) {
    sum = sum + font->GetAscent() + font->GetFirstChar() + font->GetLastChar();
    if (const RWCString* face = font->GetFaceName())
      sum = sum + static_cast<int32_t>(face->length());
    int16_t widths[4] = {};
    font->GetCharWidthRange(32, 35, widths);
  } else if (auto* imp = dynamic_cast<GFontImp*>(obj)) {
    sum = sum + imp->GetAscent() + imp->GetDefaultChar();
    if (const RWCString* face = imp->GetFaceName())
      sum = sum + static_cast<int32_t>(face->length());
  }
  RWbostream out;
  RWWriteObject(out, obj);
}

void Take(MPersistentObject* obj) {
  if (!obj || obj->ReferenceCount() >= 0) return;
  Query(obj);
  delete obj;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fonttest::RegisterTestClasses();
  fonttest::TestFontTable table;
  fonttest::CurrentTable() = &table;
  GFontTableLookup old = SetFontTableLookup(fonttest::LookUpTable);
  {
    RWbistream in(data, size);
    for (int i = 0; i < 8; ++i) {
      MPersistentObject* obj = fuzz::ReadObject(in);
      if (!obj) break;
      Take(obj);
    }
  }
  {
    RWFile file(data, size);
    Take(fuzz::ReadObject(file));
  }
  SetFontTableLookup(old);
  fonttest::CurrentTable() = nullptr;
  return 0;
}
