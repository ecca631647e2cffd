// Random event sequences of the common page on a random document or device
// sheet: the plug-in fills the sheet, then each event reaches its item
// callback. No crash, every selection stays within its item, and nothing
// outlives the sheet.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "oem/oemui/itemcallbacks.h"
#include "oem/oemui/oemui.h"
#include "platform/unidrv/uniitems.h"
#include "platform/win32/base/localheap.h"
#include "platform/win32/base/privateheap.h"
#include "platform/win32/base/wstr.h"

namespace {

// The first byte picks a document or printer sheet, the next ones build features, constraints and
// devmode values, and the rest drive up to fifteen callback events. CommonUIProp runs twice on the
// same COemUI, the second time with an item array sized by the count found after the first. After
// each event every driver item is scanned, and a selection outside its options aborts. The local
// block count is checked once the sheet, the heap and the items are gone.
constexpr const char* kKeywords[] = {"",
                                     "AutoConfiguration",
                                     "KVPrintOnBothSidesManually",
                                     "ColorMode",
                                     "KVColorasGray",
                                     "PaperSize",
                                     "KVCustomDUplexableRange",
                                     "KVStraightPaperPath",
                                     "TextAsBlack",
                                     "GraphicsMode",
                                     "Economode",
                                     "OutputBin",
                                     "KVTintwise",
                                     "KVTintwise_P_C",
                                     "KVPDLType",
                                     "PrintQualityGroup",
                                     "KVPosterPrinting",
                                     "KVConfigureCartridge",
                                     "MailboxModes",
                                     "KVOutputBinOrientation"};
constexpr const char* kOptions[] = {
    "PDL_PS",     "PDL_PCL5", "PDL_PCL6", "PDL_PCL3",     "RASTERMODE", "KVGL2MODE", "CUSTOMSIZE",
    "3x5_8.5x14", "x_1_2",    "TRUE",     "Upper-FACEUP", "HelpIndex",  "0",         "Booklet"};
constexpr WORD kReasons[] = {0, 5, 6, 7, 8, 10, 11, 3};

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  // With no input left each draw is 0, so even an empty input makes both CommonUIProp calls, with
  // no features and no events.
  uint8_t Byte() { return at < size ? data[at++] : 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader r{data, size};
  const DWORD mode = r.Byte() & 1 ? OEMCUIP_PRNPROP : OEMCUIP_DOCPROP;
  std::vector<KvUniFeature> features;
  for (int n = r.Byte() % 12; n > 0; --n) {
    KvUniFeature f;
    f.fKeyword = kKeywords[r.Byte() % std::size(kKeywords)];
    f.fName = KvFromUtf8(f.fKeyword.empty() ? "Public" : f.fKeyword);
    // Only a feature without a keyword draws a public id, from 0 to 17; the others keep 0.
    f.fPubId = f.fKeyword.empty() ? static_cast<BYTE>(r.Byte() % 18) : 0;
    const int options = r.Byte() % 8;
    for (int k = 0; k < options; ++k) {
      const std::string o = kOptions[r.Byte() % std::size(kOptions)];
      f.fOptions.push_back({o, KvFromUtf8(o), 0});
    }
    // Starts inside the option list, since the scan after each event would otherwise blame the
    // callback for a bad starting value. The test also avoids a modulo by zero.
    f.fSelection = options ? r.Byte() % options : 0;
    features.push_back(std::move(f));
  }
  std::vector<KvUniConstraint> constraints;
  for (int n = r.Byte() % 3; n > 0 && !features.empty(); --n) {
    const KvUniFeature& a = features[r.Byte() % features.size()];
    const KvUniFeature& b = features[r.Byte() % features.size()];
    // Taking the first or last option needs a list that is not empty. Both draws may land on the
    // same feature, which then constrains its own first option against its last.
    if (!a.fOptions.empty() && !b.fOptions.empty() && !a.fKeyword.empty() && !b.fKeyword.empty())
      constraints.push_back(
          {a.fKeyword, a.fOptions[0].fKeyword, b.fKeyword, b.fOptions.back().fKeyword});
  }
  {
    KvUniItems items(std::move(features), std::move(constraints), {});
    HANDLE heap = HeapCreate(0, 0, 0);
    OemPrivateDevmode dm{};
    dm.pdlType = r.Byte() % 5;
    dm.printPathLevel = 3;
    dm.duplex = static_cast<SHORT>(1 + r.Byte() % 3);
    dm.booklet = r.Byte() & 1;
    dm.nupChoice = 1 + r.Byte() % 6;
    DEVMODEW publicDm{};
    publicDm.dmPaperSize = 1;
    OEMCUIPPARAM* p = items.Param();
    // The heap and both devmodes belong to the enclosing block, so these pointers stay valid until
    // the COemUI in the inner block is destroyed.
    p->hOEMHeap = heap;
    p->pOEMDM = &dm;
    p->pPublicDM = &publicDm;
    p->pPrinterName = const_cast<LPWSTR>(u"Nowhere");
    {
      COemUI ui;
      ui.CommonUIProp(mode, p);
      // At least one element is allocated, so the array pointer is not null even when the count is
      // 0.
      std::vector<OPTITEM> oem(std::max<DWORD>(p->cOEMOptItems, 1), OPTITEM{});
      p->pOEMOptItems = oem.data();
      ui.CommonUIProp(mode, p);
      OPTITEM stray{};
      for (int n = r.Byte() % 16; n > 0 && p->OEMCUIPCallback; --n) {
        CPSUICBPARAM cb{};
        cb.cbSize = sizeof cb;
        cb.Reason = kReasons[r.Byte() % std::size(kReasons)];
        const uint8_t pick = r.Byte();
        // 0xFF sends an item outside the driver's array, with no option type. Below 0xC0 the pick
        // wraps over the driver items: 0x17 is 23, which with five items gives item 3. Other
        // values leave the current item null.
        if (pick == 0xFF)
          cb.pCurItem = &stray;
        else if (p->cDrvOptItems && pick < 0xC0)
          cb.pCurItem = &p->pDrvOptItems[pick % p->cDrvOptItems];
        // An odd pick, such as 0x17, also stores a new selection before the callback runs, so the
        // callback sees an item that has already changed.
        if (cb.pCurItem && cb.pCurItem->pOptType && (pick & 1))
          cb.pCurItem->Sel = r.Byte() % cb.pCurItem->pOptType->Count;
        p->OEMCUIPCallback(&cb, p);
        // All items are scanned, not just the current one, because a callback may change others.
        // Items without a type or options have no valid range and are passed over.
        for (DWORD i = 0; i < p->cDrvOptItems; ++i) {
          const OPTITEM& item = p->pDrvOptItems[i];
          if (item.pOptType && item.pOptType->Count &&
              (item.Sel < 0 || item.Sel >= item.pOptType->Count)) {
            std::fprintf(stderr, "item %u: selection %d of %u options after reason %u\n", i,
                         static_cast<int>(item.Sel), item.pOptType->Count, cb.Reason);
            std::abort();
          }
        }
      }
    }
    // The COemUI has already been destroyed at the brace above, so its destructor still ran with
    // the heap in place.
    HeapDestroy(heap);
  }
  if (KvLocalBlockCount() != 0) {
    std::fprintf(stderr, "%zu local blocks left\n", KvLocalBlockCount());
    std::abort();
  }
  return 0;
}
