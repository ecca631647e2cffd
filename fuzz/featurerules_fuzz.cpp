// A random printer description (features with random option keywords,
// settings and constraints) through the feature rules: the device-class
// fill, the Tintwise list and every action of binding a combo box.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "oem/oemui/featurerules.h"
#include "platform/unidrv/uniitems.h"
#include "platform/win32/base/localheap.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/window/controls.h"

namespace {

// Input bytes are decoded in order into features, settings and constraints, which all move into
// one KvUniItems. CFeatureRules then works on that object's parameter block and a zeroed private
// devmode that both share. The device-class fill and the list build run first, up to seven
// bindings of one combo box follow, and the driver items are hidden last. The items and rules go
// out of scope before the local block count is checked, so a block left behind aborts the run.
constexpr const char* kWords[] = {"JRConstraints",
                                  "JRHDInstalled",
                                  "JRHDNotInstalled",
                                  "JRCHDPartial",
                                  "JRCJobRet",
                                  "KVTintwise",
                                  "KVTintwise_",
                                  "_",
                                  "HelpIndex",
                                  "PDL_PS",
                                  "KVPDLType",
                                  "JobRetention",
                                  "OutputBin",
                                  "PrintQualityGroup",
                                  "KVPrinterCode",
                                  "INSTALLED",
                                  "64",
                                  "JRHDStore",
                                  " ",
                                  "KVColorMode"};

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  // Past the end this gives 0, so every loop count drawn from then on is 0 and the decoding winds
  // down.
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  // Joins zero to three pieces. A byte below 0xC0 picks a word, so 64 gives kWords[4],
  // "JRCJobRet"; a higher one repeats a letter one to eight times, so 0xC1 gives "LL".
  std::string Text() {
    std::string text;
    for (int n = Byte() % 4; n > 0; --n) {
      const uint8_t b = Byte();
      if (b < 0xC0)
        text += kWords[b % std::size(kWords)];
      else
        text.append(1 + b % 8, static_cast<char>('A' + b % 26));
    }
    return text;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader r{data, size};
  std::vector<KvUniFeature> features;
  for (int n = r.Byte() % 8; n > 0; --n) {
    KvUniFeature f;
    f.fKeyword = r.Text();
    f.fName = KvFromUtf8(r.Byte() & 1 ? f.fKeyword : r.Text());
    f.fPubId = static_cast<BYTE>(r.Byte() % 18);
    for (int k = r.Byte() % 7; k > 0; --k)
      f.fOptions.push_back({r.Text(), KvFromUtf8(r.Text()), static_cast<WORD>(r.Byte() & 1)});
    // Ranges from -1 to 6 whatever the number of options, so the rules also meet selections that
    // match no option.
    f.fSelection = static_cast<LONG>(r.Byte() % 8) - 1;
    features.push_back(std::move(f));
  }
  std::vector<KvUniSetting> settings;
  // A braced list is evaluated left to right, so the first text read fills the first member.
  for (int n = r.Byte() % 6; n > 0; --n) settings.push_back({r.Text(), r.Text()});
  std::vector<KvUniConstraint> constraints;
  for (int n = r.Byte() % 3; n > 0; --n)
    constraints.push_back({r.Text(), r.Text(), r.Text(), r.Text()});
  {
    KvUniItems items(std::move(features), std::move(constraints), std::move(settings));
    OemPrivateDevmode dm{};
    dm.printQualityGroup = -1;
    items.Param()->pOEMDM = &dm;
    CFeatureRules rules;
    rules.sheetParam = items.Param();
    rules.devmode = &dm;
    rules.ReadDeviceClassOptions();
    rules.BuildTintwiseList();
    HWND combo = CreateWindowExW(0, u"ComboBox", u"", CBS_DROPDOWNLIST, 0, 0, 10, 10, nullptr, 0,
                                 nullptr, nullptr);
    for (int n = r.Byte() % 8; n > 0; --n) {
      const std::u16string keyword = KvFromUtf8(r.Text());
      LONG changed = 0, help = 0;
      rules.SyncFeatureControl(r.Byte() % 18, keyword.c_str(), combo, &changed, 1, r.Byte() % 8,
                               FALSE, r.Byte() % 4, &help);
    }
    DestroyWindow(combo);
    rules.HideDriverItems();
  }
  if (KvLocalBlockCount() != 0) std::abort();
  return 0;
}
