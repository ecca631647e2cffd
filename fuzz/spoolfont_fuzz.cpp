// Arbitrary bytes as a font spool file: the pool part into a reader pool
// and the download table's part into a table, in the file form and the
// binary stream form, then a save of what was read.
#include <cstddef>
#include <cstdint>

#include "framework/pipeline/text/ftdtabse.h"
#include "framework/pipeline/text/keyedcollection.h"
#include "framework/pipeline/text/ttflpool.h"
#include "platform/rw/bstream.h"
#include "platform/rw/rwfile.h"
#include "testing/fonttest.h"
#include "testing/ttfsource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    ttftest::FontTestFactory::Install();
    ttftest::RegisterTestReader();
    fonttest::RegisterTestClasses();
    return true;
  }();
  (void)ready;
  {
    // The file form, as a spool font file holds it.
    GTTFontFilePool pool;
    RWFile file(data, size);
    if (pool.RestoreJob(file)) {
      GKeyedCollection records;
      records.SetAcceptedKind(kGFontImpID);
      records.Restore(file);
      RWFile out;
      records.Save(out);
    }
    RWFile out;
    pool.SaveJob(out, 0);
    pool.ReleaseJob(1);
  }
  {
    // The stream form, through the process's pool and a table.
    InstallTTFontFilePool(std::make_unique<GTTFontFilePool>());
    {
      GFontDownloadTable table;
      RWbistream in(data, size);
      table.Restore(in);
      RWbostream out;
      table.Save(out);
    }
    DestroyTTFontFilePool();
  }
  return 0;
}
