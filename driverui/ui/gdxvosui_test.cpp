// The per-printer object held from the driver server: capabilities, forms,
// rights, watermarks, sheets and the pages' hook.
#include "driverui/ui/gdxvosui.h"

#include <gtest/gtest.h>

#include <functional>

#include "driverui/os/prtkey.h"
#include "driverui/pages/resources/pageresources.h"
#include "driverui/server/drvrsrvr.h"
#include "driverui/ui/extuimgr.h"
#include "driverui/ui/strloader.h"
#include "driverui/ui/uitest.h"
#include "framework/object/paper/custommediasize.h"
#include "framework/object/paper/mediapool.h"
#include "framework/object/persist/composite.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/configuration.h"
#include "framework/object/settings/displaystring.h"
#include "framework/object/settings/resourcemapping.h"
#include "framework/object/settings/settingkeys.h"
#include "framework/pipeline/chain/dynamiclibrary.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/system/codepage.h"
#include "platform/win32/system/verinfo.h"
#include "platform/win32/window/winuser.h"

namespace {

using Bytes = std::vector<uint8_t>;

void SetConfigValue(GDXVOSUI* object, uint32_t key, int16_t value) {
  MPersistentObject* configuration = object->GetConfiguration();
  ASSERT_NE(nullptr, configuration);
  if (auto* present = dynamic_cast<GValueAttribute*>(configuration->FindByKey(&key)))
    present->SetValue(value);
  else
    configuration->AddChild(new GValueAttribute(value, &key));
}

// A capability's output between guard bytes: exactly count x size bytes.
struct Guarded {
  int32_t count;
  Bytes bytes;
};
Guarded Ask(GDXVOSUI* object, uint16_t index, size_t element) {
  const int32_t count = object->DeviceCapabilities(nullptr, nullptr, index, nullptr, nullptr, 0);
  if (count <= 0) return {count, {}};
  Bytes out(size_t(count) * element + 32, 0xA5);
  const int32_t again =
      object->DeviceCapabilities(nullptr, nullptr, index, out.data() + 16, nullptr, 0);
  EXPECT_EQ(count, again);
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(0xA5, out[i]) << "before, index " << index;
  for (size_t i = out.size() - 16; i < out.size(); ++i)
    EXPECT_EQ(0xA5, out[i]) << "after, index " << index;
  return {count, Bytes(out.begin() + 16, out.end() - 16)};
}

std::u16string Chars(const uint8_t* at, size_t chars) {
  std::u16string s;
  for (size_t i = 0; i < chars && LoadU16(at + 2 * i); ++i) s.push_back(LoadU16(at + 2 * i));
  return s;
}

TEST_F(UiLibraryTest, CapabilitiesByIndex) {
  Held object(fPrinter);
  ASSERT_TRUE(object.get());
  // Papers: the spooler's listed forms, then the custom size (256).
  Guarded papers = Ask(object.get(), DC_PAPERS, 2);
  ASSERT_GT(papers.count, 1);
  EXPECT_EQ(256, LoadU16(papers.bytes.data() + 2 * (papers.count - 1)));
  EXPECT_EQ(1, LoadU16(papers.bytes.data()));  // Letter first
  Guarded names = Ask(object.get(), DC_PAPERNAMES, 128);
  EXPECT_EQ(papers.count, names.count);
  EXPECT_EQ(u"Letter", Chars(names.bytes.data(), 64));
  Guarded sizes = Ask(object.get(), DC_PAPERSIZE, 8);
  EXPECT_EQ(papers.count, sizes.count);
  EXPECT_EQ(2159u, LoadU32(sizes.bytes.data()));  // 215.9 mm
  EXPECT_EQ(2794u, LoadU32(sizes.bytes.data() + 4));
  // The plain answers.
  EXPECT_EQ(220, object->DeviceCapabilities(nullptr, nullptr, DC_SIZE, nullptr, nullptr, 0));
  EXPECT_EQ(952, object->DeviceCapabilities(nullptr, nullptr, DC_EXTRA, nullptr, nullptr, 0));
  EXPECT_EQ(0x401, object->DeviceCapabilities(nullptr, nullptr, DC_VERSION, nullptr, nullptr, 0));
  EXPECT_EQ(0, object->DeviceCapabilities(nullptr, nullptr, DC_TRUETYPE, nullptr, nullptr, 0));
  WCHAR dependencies[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(0, object->DeviceCapabilities(nullptr, nullptr, DC_FILEDEPENDENCIES, dependencies,
                                          nullptr, 0));
  EXPECT_EQ(0, dependencies[0]);
  EXPECT_EQ(u'x', dependencies[1]);
  for (uint16_t unknown : {uint16_t{19}, uint16_t{33}, uint16_t{0x564A}})
    EXPECT_EQ(-1, object->DeviceCapabilities(nullptr, nullptr, unknown, nullptr, nullptr, 0))
        << unknown;
  // The private block at the published offsets.
  Guarded block = Ask(object.get(), 0x564B, 1);
  ASSERT_EQ(1538, block.count);
  EXPECT_EQ(0x564C, LoadU16(block.bytes.data()));
  EXPECT_STREQ("KVGDI6", reinterpret_cast<const char*>(block.bytes.data() + 2));
  EXPECT_STREQ("syshnts.hlp", reinterpret_cast<const char*>(block.bytes.data() + 514));
  EXPECT_STREQ("hints_system", reinterpret_cast<const char*>(block.bytes.data() + 1026));
  EXPECT_EQ(0, block.bytes[1537]);
}

// Gives the configuration a medium of that paper id (the limits the extents
// are read from) at 600 dpi, in place of one it has.
void PutMedium(GDXVOSUI* object, int16_t paperId, GSize16 size) {
  auto* pool = dynamic_cast<GMediaPool*>(object->GetMediaList());
  ASSERT_NE(nullptr, pool);
  uint32_t none = 0;
  if (GMedia* old = pool->FindMedium(paperId, 0, 600, 600))
    StoreRelease(pool->RemoveDescendant(old));
  pool->AddChild(
      new GMedia("limit", size, size, {0, 0}, 0, paperId, 600, 600, &none, 0, nullptr, nullptr));
}

// The answers read from the device mode's public fields and from the
// configuration, in the order the cases change the configuration.
TEST_F(UiLibraryTest, PlainCapabilitiesFromTheDeviceModeAndTheConfiguration) {
  const Bytes dm = DefaultDevMode();
  Held object(fPrinter);
  ASSERT_TRUE(object.get());
  GDXVOSUI* ui = object.get();
  // 5102 dots 2159.9 and 6602 dots 2794.9.
  PutMedium(ui, 17385, {4960, 3000});
  PutMedium(ui, 17384, {5102, 6602});
  auto range = [ui](int16_t maximum) {
    const uint32_t key = 199;
    MPersistentObject* configuration = ui->GetConfiguration();
    StoreRelease(configuration->RemoveDescendantByKey(&key));
    configuration->AddChild(new GRangeAttribute(1, maximum, 1, 1, &key));
  };
  struct Case {
    const char* what;
    std::function<void()> change;
    uint16_t index;
    int32_t answer;
  };
  const Case cases[] = {
      // dmFields (offset 72) and dmDriverVersion (offset 66).
      {"fields", nullptr, DC_FIELDS, static_cast<int32_t>(LoadU32(dm.data() + 72))},
      {"driver", nullptr, DC_DRIVER, LoadU16(dm.data() + 66)},
      // Width in the low word, length in the high word, rounded.
      {"smallest", nullptr, DC_MINEXTENT, 2100 | 1270 << 16},
      {"largest", nullptr, DC_MAXEXTENT, 2160 | 2795 << 16},
      {"copies", [&] { range(999); }, DC_COPIES, 999},
      {"copies again", [&] { range(1); }, DC_COPIES, 1},
      {"collation", [&] { SetConfigValue(ui, 310, 1); }, DC_COLLATE, 1},
      {"collation off", [&] { SetConfigValue(ui, 310, 0); }, DC_COLLATE, 0},
      {"collation not 1", [&] { SetConfigValue(ui, 310, 2); }, DC_COLLATE, 0},
      {"colour", [&] { SetConfigValue(ui, 339, 1); }, DC_COLORDEVICE, 1},
      {"monochrome", [&] { SetConfigValue(ui, 339, 0); }, DC_COLORDEVICE, 0},
  };
  for (const Case& c : cases) {
    if (c.change) c.change();
    EXPECT_EQ(c.answer, ui->DeviceCapabilities(nullptr, nullptr, c.index, nullptr, nullptr, 0))
        << c.what;
  }
}

TEST_F(UiLibraryTest, BinsWithFormSourceOnlyAreOneFormSelect) {
  Held object(fPrinter);
  ASSERT_TRUE(object.get());
  Guarded trays = Ask(object.get(), DC_BINS, 2);
  EXPECT_EQ(trays.count, Ask(object.get(), DC_BINNAMES, 48).count);
  SetConfigValue(object.get(), 510, 1);
  Guarded bins = Ask(object.get(), DC_BINS, 2);
  ASSERT_EQ(1, bins.count);
  EXPECT_EQ(15, LoadU16(bins.bytes.data()));
  Guarded names = Ask(object.get(), DC_BINNAMES, 48);
  ASSERT_EQ(1, names.count);
  EXPECT_EQ(u"Form Select", Chars(names.bytes.data(), 24));
}

// The shipped printer's installed trays are bins by the spooler's numbers
// (those its OS tray map gives back as the trays), not by the driver's
// tray ids: automatic selection is bin 7, not tray 19.
TEST_F(UiLibraryTest, TheShippedTraysAreBinsByTheSpoolersNumbers) {
  Held object(fPrinter);
  ASSERT_TRUE(object.get());
  Guarded bins = Ask(object.get(), DC_BINS, 2);
  Guarded names = Ask(object.get(), DC_BINNAMES, 48);
  const std::vector<std::pair<uint16_t, std::u16string>> expected = {
      {7, u"Auto Select"}, {1, u"Tray 1"}, {4, u"Manual Feed"}, {5, u"Envelope Feeder"}};
  ASSERT_EQ(bins.count, int32_t(expected.size()));
  ASSERT_EQ(names.count, int32_t(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(LoadU16(bins.bytes.data() + 2 * i), expected[i].first) << i;
    EXPECT_EQ(Chars(names.bytes.data() + 48 * i, 24), expected[i].second) << i;
  }
}

TEST_F(UiLibraryTest, EqualResolutionPairsAreListedOnce) {
  Held object(fPrinter);
  ASSERT_TRUE(object.get());
  const uint32_t listKey = 206;
  MPersistentObject* configuration = object->GetConfiguration();
  ASSERT_NE(nullptr, configuration);
  StoreRelease(configuration->RemoveDescendantByKey(&listKey));
  auto* list = new MPersistentComposite();
  list->SetKey(listKey);
  auto entry = [](std::initializer_list<std::pair<uint32_t, int16_t>> values) {
    auto* e = new MPersistentComposite();
    for (auto [key, value] : values) e->AddChild(new GValueAttribute(value, &key));
    return e;
  };
  list->AddChild(entry({{323, 300}, {324, 300}}));
  list->AddChild(entry({{902, 300}}));  // the same pair again
  list->AddChild(entry({{323, 600}, {324, 600}}));
  list->AddChild(entry({{323, 1200}, {324, 600}}));
  configuration->AddChild(list);
  Guarded pairs = Ask(object.get(), DC_ENUMRESOLUTIONS, 8);
  ASSERT_EQ(3, pairs.count);
  const uint32_t expected[] = {300, 300, 600, 600, 1200, 600};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(expected[i], LoadU32(pairs.bytes.data() + 4 * i));
}

TEST_F(UiLibraryTest, FormIdsMapToSpoolerIndices) {
  Held object(fPrinter);
  ASSERT_TRUE(object.get());
  struct Case {
    int16_t id;
    int16_t index;
  };
  for (const Case& c : {Case{0x4000, 256}, Case{0x4001, 2}, Case{0x4010, 17}}) {
    int16_t index = 0;
    EXPECT_EQ(1, object->FormIdToIndex(c.id, &index)) << c.id;
    EXPECT_EQ(c.index, index) << c.id;
  }
}

TEST_F(UiLibraryTest, PrinterDataIsWrittenOnlyThroughAnAllAccessHandle) {
  // The fixture's handle may only use the printer: the write needs the
  // object's own all-access handle, which then stays in use.
  Held object(fPrinter);
  ASSERT_TRUE(object.get());
  EXPECT_EQ(fPrinter, object->GetPrinterHandle());
  object->UseOwnHandle(1);  // none open: nothing changes
  EXPECT_EQ(fPrinter, object->GetPrinterHandle());
  EXPECT_EQ(1, object->CanWritePrinterData());
  EXPECT_TRUE(object->HasOwnHandle());
  EXPECT_TRUE(object->IsUsingOwnHandle());
  EXPECT_NE(fPrinter, object->GetPrinterHandle());
  DWORD type = 0, needed = 0;
  std::u16string value = u"RegWriteTestStr";
  EXPECT_NE(ERROR_FILE_NOT_FOUND,
            GetPrinterDataW(fPrinter, value.data(), &type, nullptr, 0, &needed));
  EXPECT_EQ(1, object->CloseOwnHandle());
  EXPECT_EQ(fPrinter, object->GetPrinterHandle());
}

// The watermark list after the default watermarks were made into an empty
// one; null when they were not.
MPersistentObject* FreshDefaultWatermarks(Held& object) {
  const uint32_t shared = kvkeys::kSharedSettings, list = kvkeys::kWatermarks;
  MPersistentObject* tree = object.get() ? object->GetCurrentSettings() : nullptr;
  MPersistentObject* node = tree ? tree->FindByKey(&shared) : nullptr;
  if (!node) return nullptr;
  if (MPersistentObject* marks = node->FindByKey(&list)) marks->RemoveAllChildren();
  if (object->CreateDefaultWatermarks() != 1) return nullptr;
  return node->FindByKey(&list);
}

TEST_F(UiLibraryTest, DefaultWatermarksWithoutAVersionBlockUseArialAndCharacterSet255) {
  SetResourceStrings({{11060, u"(none)"},
                      {11074, u"Confidential"},
                      {11075, u"Draft"},
                      {11076, u"SAMPLE"},
                      {11078, u"72"}});
  Held object(fPrinter);
  MPersistentObject* marks = FreshDefaultWatermarks(object);
  ASSERT_NE(nullptr, marks);
  ASSERT_EQ(4u, marks->Count());
  std::unique_ptr<GIterator> it = marks->CreateIterator();
  std::vector<std::string> texts;
  std::vector<int16_t> ids, sizes;
  while (it->Next()) {
    MPersistentObject* mark = it->Current();
    const uint32_t face = 386, charset = 387, text = 385, id = 1112, size = 390;
    auto* font = dynamic_cast<GStringAttribute*>(mark->FindByKey(&face));
    ASSERT_NE(nullptr, font);
    EXPECT_STREQ("Arial", font->GetString().data());
    EXPECT_EQ(255, dynamic_cast<GValueAttribute*>(mark->FindByKey(&charset))->GetValue());
    texts.push_back(dynamic_cast<GStringAttribute*>(mark->FindByKey(&text))->GetString().data());
    ids.push_back(dynamic_cast<GValueAttribute*>(mark->FindByKey(&id))->GetValue());
    sizes.push_back(dynamic_cast<GValueAttribute*>(mark->FindByKey(&size))->GetValue());
  }
  EXPECT_EQ((std::vector<std::string>{"(none)", "Confidential", "SAMPLE", "Draft"}), texts);
  EXPECT_EQ((std::vector<int16_t>{0, 1, 3, 2}), ids);
  EXPECT_EQ((std::vector<int16_t>{100, 72, 100, 100}), sizes);
  // A list that is not empty is left alone.
  EXPECT_EQ(0, object->CreateDefaultWatermarks());
  EXPECT_EQ(4u, marks->Count());
}

// The resource module's version block names its code page (its first
// translation): the default watermarks take that code page's character set.
TEST_F(UiLibraryTest, DefaultWatermarksTakeTheResourceModulesCodePage) {
  const std::u16string module = SetResourceStrings({{11074, u"Poufne"}});
  KvMachineSetFileVersionBlock(
      module, KvMakeVersionBlockWithStrings({1, 0, 0, 0}, {1, 0, 0, 0}, 0x0415, 1250, {}));
  Held object(fPrinter);
  MPersistentObject* marks = FreshDefaultWatermarks(object);
  ASSERT_NE(nullptr, marks);
  std::unique_ptr<GIterator> it = marks->CreateIterator();
  ASSERT_TRUE(it->Next());
  const uint32_t charset = 387;
  auto* value = dynamic_cast<GValueAttribute*>(it->Current()->FindByKey(&charset));
  ASSERT_NE(nullptr, value);
  EXPECT_EQ(238, value->GetValue());
}

TEST(WatermarkFont, ByCodePage) {
  struct Case {
    int codePage;
    int16_t charset;
    std::u16string face;
  };
  const Case cases[] = {{-1, 255, u"Arial"},        {1252, 0, u"Arial"},   {1250, 238, u"Arial"},
                        {932, 128, u"ＭＳ Ｐ明朝"}, {936, 134, u"宋体"},   {949, 129, u"바탕"},
                        {950, 136, u"新細明體"},    {1361, 130, u"Arial"}, {437, 255, u"Arial"}};
  for (const Case& c : cases) {
    std::u16string face;
    EXPECT_EQ(c.charset, WatermarkFontForCodePage(c.codePage, &face)) << c.codePage;
    EXPECT_EQ(c.face, face) << c.codePage;
  }
}

TEST_F(UiLibraryTest, InstallingFormsTwiceAddsThemOnce) {
  // The resource module names the driver's media; those the spooler lacks
  // become user forms.
  std::map<UINT, std::u16string> strings;
  const std::u16string module = SetResourceStrings({});
  Held probe(fPrinter);
  ASSERT_TRUE(probe.get());
  GResourceMappingList* mappings = probe->GetResourceMappingList();
  ASSERT_NE(nullptr, mappings);
  std::unique_ptr<GIterator> it = mappings->CreateIterator();
  while (it->Next())
    if (auto* m = dynamic_cast<GResourceMapping*>(it->Current()); m && m->GetStringId())
      strings[m->GetStringId()] = u"Kelvane form " + std::u16string(1, u'A' + strings.size() % 26) +
                                  std::u16string(1, u'a' + strings.size() / 26);
  KvSetModuleStrings(module, 0x409, strings);
  // And a custom size of the configuration's defaults, 123 x 187 mm.
  const uint32_t defaults = kvkeys::kDefaultSettings, sizes = kvkeys::kCustomMediaSizes;
  MPersistentObject* node = probe->GetConfiguration()->FindByKey(&defaults);
  ASSERT_NE(nullptr, node);
  MPersistentObject* custom = node->FindByKey(&sizes);
  if (!custom) node->AddChild(custom = new GAttributeComposite(&sizes));
  const uint32_t key = 0;
  custom->AddChild(new GCustomMediaSize(0x4001, "Kelvane Card", 3, 123000, 187000, &key));
  // The fixture's handle may not add forms; an administrator's may.
  std::u16string printer = kUiPrinter;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE admin = nullptr;
  ASSERT_TRUE(OpenPrinterW(printer.data(), &admin, &all));
  ASSERT_EQ(1, probe->OpenOwnHandle());
  probe->UseOwnHandle(1);
  auto formCount = [&] {
    DWORD bytes = 0, count = 0;
    EnumFormsW(admin, 1, nullptr, 0, &bytes, &count);
    std::vector<uint8_t> buffer(bytes);
    EnumFormsW(admin, 1, buffer.data(), bytes, &bytes, &count);
    return count;
  };
  DWORD needed = 0;
  const DWORD before = formCount();
  EXPECT_EQ(1, probe->InstallForms());
  const DWORD after = formCount();
  EXPECT_GT(after, before);
  std::u16string card = u"Kelvane Card";
  EXPECT_FALSE(GetFormW(admin, card.data(), 1, nullptr, 0, &needed));
  EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
  EXPECT_EQ(0, probe->InstallForms());
  EXPECT_EQ(after, formCount());
  probe->CloseOwnHandle();
  ClosePrinter(admin);
}

TEST_F(UiLibraryTest, DeviceSheetHoldsItsTicketAndCommitsOnOk) {
  SYSTEMTIME fixed{2026, 3, 0, 7, 9, 30, 0, 0};
  KvMachineSetLocalTime(&fixed);
  GDriverServer* server = GDriverServer::Instance();
  uint32_t ticket = 0;
  GDXVOSUI* sheetObject = nullptr;
  KvSetSheetUser([&](PROPSHEETUI_INFO& info) {
    sheetObject = reinterpret_cast<GDXVOSUI*>(info.UserData);
    if (!sheetObject) return CPSUI_CANCEL;
    ticket = sheetObject->GetTicket();
    EXPECT_EQ(sheetObject, dynamic_cast<GDXVOSUI*>(server->FindPrinterObject(ticket)));
    // The user changes an installable option.
    GUIData* data = sheetObject->GetSheetData();
    EXPECT_NE(nullptr, data);
    if (!data) return CPSUI_CANCEL;
    EXPECT_EQ(4u, data->fKind);
    const uint32_t device = kvkeys::kDeviceSettings;
    MPersistentObject* settings = data->fSheetTree->FindByKey(&device);
    EXPECT_NE(nullptr, settings);
    if (!settings) return CPSUI_CANCEL;
    bool changed = false;
    for (uint32_t key : {308u, 245u, 239u, 275u, 310u, 451u, 918u, 925u}) {
      if (auto* v = dynamic_cast<GValueAttribute*>(settings->FindByKey(&key))) {
        v->SetValue(v->GetValue() ? 0 : 1);
        changed = true;
        break;
      }
    }
    EXPECT_TRUE(changed);
    return CPSUI_OK;
  });
  // Printer properties are asked with an administrator's handle.
  std::u16string printer = kUiPrinter;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE admin = nullptr;
  ASSERT_TRUE(OpenPrinterW(printer.data(), &admin, &all));
  EXPECT_TRUE(PrinterProperties(nullptr, admin));
  ClosePrinter(admin);
  const KvSheetRecord sheet = KvLastSheet();
  EXPECT_EQ((std::vector<WORD>{PROPSHEETUI_REASON_INIT, PROPSHEETUI_REASON_GET_INFO_HEADER,
                               PROPSHEETUI_REASON_SET_RESULT, PROPSHEETUI_REASON_DESTROY}),
            sheet.reasons);
  EXPECT_EQ(64082u, sheet.header.IconID);
  ASSERT_NE(0u, ticket);
  EXPECT_EQ(nullptr, server->FindPrinterObject(ticket));
  std::u16string name = u"LastUpdated", type = u"LastUpdateType";
  WCHAR text[64] = {0};
  DWORD kind = 0, needed = 0;
  ASSERT_EQ(ERROR_SUCCESS, GetPrinterDataW(fPrinter, name.data(), &kind,
                                           reinterpret_cast<LPBYTE>(text), sizeof text, &needed));
  EXPECT_EQ(u"03/ 07/ 2026", std::u16string(text, needed / 2));
  ASSERT_EQ(ERROR_SUCCESS, GetPrinterDataW(fPrinter, type.data(), &kind,
                                           reinterpret_cast<LPBYTE>(text), sizeof text, &needed));
  EXPECT_EQ(u"User", std::u16string(text, needed / 2));
  KvMachineSetLocalTime(nullptr);
}

TEST_F(UiLibraryTest, CancelledDeviceSheetCommitsNothing) {
  KvSetSheetUser([&](PROPSHEETUI_INFO& info) {
    auto* object = reinterpret_cast<GDXVOSUI*>(info.UserData);
    GUIData* data = object ? object->GetSheetData() : nullptr;
    const uint32_t device = kvkeys::kDeviceSettings, unit = 308;
    if (MPersistentObject* settings = data ? data->fSheetTree->FindByKey(&device) : nullptr)
      settings->AddChild(new GValueAttribute(1, &unit));
    return CPSUI_CANCEL;
  });
  std::u16string printer = kUiPrinter;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE admin = nullptr;
  ASSERT_TRUE(OpenPrinterW(printer.data(), &admin, &all));
  EXPECT_FALSE(PrinterProperties(nullptr, admin));
  ClosePrinter(admin);
  std::u16string name = u"LastUpdated";
  DWORD kind = 0, needed = 0;
  EXPECT_EQ(ERROR_FILE_NOT_FOUND,
            GetPrinterDataW(fPrinter, name.data(), &kind, nullptr, 0, &needed));
  EXPECT_EQ(0, DeviceCapabilitiesW(kUiPrinter, u"FILE:", DC_DUPLEX, nullptr, nullptr));
}

TEST_F(UiLibraryTest, TheSheetTitleIsExtendedOncePerProcess) {
  SetResourceStrings({{13620, u"Kelvane"}});
  Held object(fPrinter);
  ASSERT_TRUE(object.get());
  GUIData* data = object->CreateUIData();
  ASSERT_NE(nullptr, data);
  PropertySheetBuilder::TitleExtended() = false;
  auto window = [](const char16_t* text, DWORD style, HWND parent) {
    return CreateWindowExW(0, u"Static", text, style, 0, 0, 10, 10, parent, 0, nullptr, nullptr);
  };
  HWND first = window(u"Properties", WS_POPUP, nullptr);
  HWND page = window(u"Paper", WS_CHILD, first);
  HWND second = window(u"Other", WS_POPUP, nullptr);
  HWND secondPage = window(u"Paper", WS_CHILD, second);
  PageExtensionRecord record;
  record.session = data;
  EXPECT_EQ(0, DlgProcHook(page, WM_INITDIALOG, 0, 0, &record));
  EXPECT_EQ(0, DlgProcHook(page, WM_INITDIALOG, 0, 0, &record));
  EXPECT_EQ(0, DlgProcHook(secondPage, WM_INITDIALOG, 0, 0, &record));
  WCHAR title[128] = {0};
  GetWindowTextW(first, title, 128);
  EXPECT_EQ(u"Properties - Kelvane", std::u16string(title));
  GetWindowTextW(second, title, 128);
  EXPECT_EQ(u"Other", std::u16string(title));
  DestroyWindow(first);
  DestroyWindow(second);
  object->FreeUIData(data);
}

// A page's record follows the page: its dialog once initialised, created
// and released; a tree the pages replaced reaches the session before the
// session reads it again, at the latest when the page is released.
TEST_F(UiLibraryTest, APageRecordFollowsItsPage) {
  Held object(fPrinter);
  ASSERT_TRUE(object.get());
  GUIData* data = object->CreateUIData();
  ASSERT_NE(nullptr, data);
  PageExtensionRecord sheet;
  sheet.session = data;
  PageExtensionPageRecord own;
  own.record = &sheet;
  PROPSHEETPAGEW page{};
  page.lParam = reinterpret_cast<LPARAM>(&own);
  PropertySheetBuilder::TitleExtended() = true;  // the title is not what this test is about
  HWND dialog =
      CreateWindowExW(0, u"Static", u"Paper", WS_POPUP, 0, 0, 10, 10, nullptr, 0, nullptr, nullptr);
  sheet.currentSettings = data->fSheetTree;
  EXPECT_EQ(0, DlgProcHook(dialog, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(&page), &sheet));
  EXPECT_EQ(dialog, own.window);
  EXPECT_EQ(1u, PropPageCallback(nullptr, PSPCB_CREATE, &page));
  EXPECT_EQ(1u, own.created);
  EXPECT_EQ(0u, own.released);
  EXPECT_EQ(0u, PropPageCallback(nullptr, 0, &page));  // any other message
  EXPECT_EQ(0u, own.released);
  // The pages put the defaults in place of the tree (and released it).
  MPersistentObject* held = data->fSheetTree;
  MPersistentObject* replaced = object->CreateCurrentSettings();
  sheet.currentSettings = replaced;
  EXPECT_EQ(0u, PropPageCallback(nullptr, PSPCB_RELEASE, &page));
  EXPECT_EQ(1u, own.released);
  EXPECT_EQ(replaced, data->fSheetTree);
  // Through the hook as well, which sees every page message first.
  MPersistentObject* again = object->CreateCurrentSettings();
  sheet.currentSettings = again;
  DlgProcHook(dialog, WM_NULL, 0, 0, &sheet);
  EXPECT_EQ(again, data->fSheetTree);
  StoreRelease(held);
  StoreRelease(replaced);
  // A page that is not the list's keeps its answers and is not written.
  PROPSHEETPAGEW foreign{};
  EXPECT_EQ(1u, PropPageCallback(nullptr, PSPCB_CREATE, &foreign));
  EXPECT_EQ(0u, PropPageCallback(nullptr, PSPCB_RELEASE, &foreign));
  EXPECT_EQ(1u, PropPageCallback(nullptr, PSPCB_CREATE, nullptr));
  DestroyWindow(dialog);
  object->FreeUIData(data);
}

TEST_F(UiLibraryTest, PrintQueryMessagesByFailedFields) {
  SetResourceStrings({{12001, u"Invalid DEVMODE structure"},
                      {12003, u"Paper size not supported on the device"},
                      {12002, u"Invalid resolution"},
                      {12004, u"Mismatch: User selected a tray that has not been installed."},
                      {12005, u"Mismatch: User selected duplexing when duplex unit not installed."},
                      {12006,
                       u"Mismatch: User selected collation when Printer Based Collation "
                       u"not enabled."}});
  Bytes good = DefaultDevMode();
  {
    // A duplex setting is checked against the range of configuration
    // attribute 203 (here: one-sided and long-edge only); the object given
    // back is the one the next export is served by.
    Held held(fPrinter);
    ASSERT_TRUE(held.get());
    const uint32_t key = 203;
    StoreRelease(held->GetConfiguration()->RemoveDescendantByKey(&key));
    held->GetConfiguration()->AddChild(new GRangeAttribute(0, 1, 1, 0, &key));
  }
  struct Case {
    const char* what;
    size_t offset;
    int16_t value;
    uint32_t field;
    std::u16string message;
  };
  const Case cases[] = {
      {"no change", 0, 0, 0, u""},
      {"paper", 78, 9999, 0x2, u"Paper size not supported on the device"},
      {"source", 88, 9999, 0x200, u"Mismatch: User selected a tray that has not been installed."},
      {"resolution", 90, 1234, 0x400 | 0x2000, u"Invalid resolution"},
      {"duplex", 94, 2, 0x1000,
       u"Mismatch: User selected duplexing when duplex unit not installed."},
      {"collation", 100, 5, 0x8000,
       u"Mismatch: User selected collation when Printer Based Collation not enabled."},
      {"any other field", 92, 7, 0x800, u"Invalid DEVMODE structure"},  // the colour
  };
  for (const Case& c : cases) {
    Bytes dm = good;
    if (c.field) {
      StoreU16(dm.data() + c.offset, static_cast<uint16_t>(c.value));
      if (c.field & 0x2000) StoreU16(dm.data() + 96, static_cast<uint16_t>(c.value));
      StoreU32(dm.data() + 72, LoadU32(dm.data() + 72) | c.field);
    }
    WCHAR text[300];
    std::fill(std::begin(text), std::end(text), u'#');
    DEVQUERYPRINT_INFO info{
        kDevQueryPrintInfoSize, 1, fPrinter, reinterpret_cast<DEVMODEW*>(dm.data()), text, 200, 0};
    const BOOL ok = DevQueryPrintEx(&info);
    EXPECT_EQ(c.message.empty(), ok != FALSE) << c.what;
    if (c.message.empty()) continue;
    EXPECT_EQ(c.message, std::u16string(text)) << c.what;
    EXPECT_EQ(c.message.size() + 1, info.cchNeeded) << c.what;
    EXPECT_EQ(u'#', text[100]) << c.what;  // 200 taken as bytes: 100 characters at most
  }
  // No message in the module: an empty string, needed 2; size 1: nothing.
  SetResourceStrings({});
  Bytes dm = good;
  StoreU16(dm.data() + 78, 9999);
  StoreU32(dm.data() + 72, LoadU32(dm.data() + 72) | 0x2);
  WCHAR text[4] = {u'#', u'#', u'#', u'#'};
  DEVQUERYPRINT_INFO info{
      kDevQueryPrintInfoSize, 1, fPrinter, reinterpret_cast<DEVMODEW*>(dm.data()), text, 4, 0};
  EXPECT_FALSE(DevQueryPrintEx(&info));
  EXPECT_EQ(0, text[0]);
  EXPECT_EQ(2u, info.cchNeeded);
  text[0] = u'#';
  info.cchErrorStr = 1;
  info.cchNeeded = 0;
  EXPECT_FALSE(DevQueryPrintEx(&info));
  EXPECT_EQ(u'#', text[0]);
  EXPECT_EQ(0u, info.cchNeeded);
}

TEST_F(UiLibraryTest, AFailingAttachStepLeavesNothingLoaded) {
  UiLibraryKeeper().Stop();
  FreeLibrary(fModule);
  fModule = nullptr;
  EXPECT_EQ(0, KvModuleLoadCount(kUiModule));
  for (int step : {1, 2, 4}) {
    KvFailAttachStepForTest(step);
    SetLastError(0);
    EXPECT_EQ(nullptr, LoadLibraryW(kUiModule)) << step;
    EXPECT_EQ(ERROR_DLL_INIT_FAILED, GetLastError()) << step;
    EXPECT_EQ(0, KvModuleLoadCount(kUiModule)) << step;
    EXPECT_EQ(nullptr, GOSFactory::Instance()) << step;
    EXPECT_EQ(nullptr, GDriverServer::Instance()) << step;
    EXPECT_EQ(nullptr, UiModuleHandle()) << step;
  }
  KvFailAttachStepForTest(0);
  fModule = LoadLibraryW(kUiModule);
  ASSERT_NE(nullptr, fModule);
  EXPECT_NE(nullptr, GDriverServer::Instance());
}

}  // namespace

namespace {

TEST_F(UiLibraryTest, TheResourceModuleIsAPlainNameBesideTheLibrary) {
  Held object(fPrinter);
  ASSERT_TRUE(object.get());
  const uint32_t key = 401;
  MPersistentObject* configuration = object->GetConfiguration();
  ASSERT_NE(nullptr, configuration);
  struct Case {
    const char* name;
    std::u16string path;
  };
  const Case cases[] = {{"kvres.dll", u"C:\\drivers\\kvres.dll"},
                        {"..\\kvres.dll", u""},
                        {"C:\\other\\kvres.dll", u""},
                        {"sub/kvres.dll", u""},
                        {"..", u""},
                        {"", u""}};
  for (const Case& c : cases) {
    StoreRelease(configuration->RemoveDescendantByKey(&key));
    configuration->AddChild(new GStringAttribute(c.name, &key));
    const RWWString path = object->GetResourceModulePath();
    EXPECT_EQ(c.path, std::u16string(path.data(), path.length())) << c.name;
  }
}

TEST_F(UiLibraryTest, DisplayStringsResolveToTheirTextOrTheirModulesString) {
  const std::u16string module = SetResourceStrings({{10120, u"Custom Size"}});
  KvRegisterModule(u"C:\\drivers\\other.dll", {});
  KvSetModuleStrings(u"C:\\drivers\\other.dll", 0x409, {{7, u"from other"}});
  HMODULE resources = LoadLibraryExW(module.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(nullptr, resources);
  struct Case {
    uint16_t id;
    const char* text;
    const char* library;
    std::u16string expected;
  };
  const Case cases[] = {
      {0, "own text", nullptr, u"own text"},          // no id: its own text
      {10120, "own text", nullptr, u"Custom Size"},   // from the resource module
      {9999, "own text", nullptr, u"own text"},       // a missing string keeps the text
      {7, "own text", "other.dll", u"from other"},    // from the module it names
      {7, "own text", "missing.dll", u"own text"},    // that cannot be loaded
      {7, "own text", "..\\other.dll", u"own text"},  // not a plain name: not loaded
      {7, "own text", "C:\\drivers\\other.dll", u"own text"},
  };
  GDisplayStringLoader loader(resources, nullptr);
  EXPECT_EQ(u"", loader.Resolve());
  for (const Case& c : cases) {
    GDisplayString string(c.id, c.text, c.library);
    EXPECT_EQ(c.expected, loader.ResolveFor(&string))
        << c.id << " " << (c.library ? c.library : "");
  }
  EXPECT_EQ(0, KvModuleLoadCount(u"C:\\drivers\\other.dll"));
  FreeLibrary(resources);
  KvUnregisterModule(u"C:\\drivers\\other.dll");
}

TEST_F(UiLibraryTest, APromptWithoutPagesFailsAndGivesTheObjectBack) {
  // The page-extension managers built no page: the sheet does not open,
  // and the object it took is handed back.
  // Without the pages' resource module the library's pages build nothing.
  KvRemovePageResources(fModulePath);
  GDriverServer* server = GDriverServer::Instance();
  Bytes out(1172);
  std::u16string name = kUiPrinter;
  const uint32_t before = server->PrinterCount();
  EXPECT_EQ(-1, DrvDocumentProperties(nullptr, fPrinter, name.data(),
                                      reinterpret_cast<DEVMODEW*>(out.data()), nullptr,
                                      DM_IN_PROMPT | DM_OUT_BUFFER));
  EXPECT_EQ((std::vector<WORD>{PROPSHEETUI_REASON_INIT, PROPSHEETUI_REASON_DESTROY}),
            KvLastSheet().reasons);
  EXPECT_EQ(before, server->PrinterCount());
  EXPECT_EQ(0, DrvAdvancedDocumentProperties(nullptr, fPrinter, name.data(),
                                             reinterpret_cast<DEVMODEW*>(out.data()), nullptr));
  EXPECT_EQ(1172, DrvAdvancedDocumentProperties(nullptr, fPrinter, name.data(), nullptr, nullptr));
}

// A page library with two pages; it keeps the record of the sheet it built
// them for, so that the test can act as the pages' dialogs.
PageExtensionRecord* sPagesRecord = nullptr;
// The second title is "paper" in Japanese.
const char16_t* const kPageTitles[] = {u"Layout", u"\u7528\u7d19"};
uint16_t TwoPagesInitialize(PageExtensionRecord* record, uint32_t mode) {
  sPagesRecord = record;
  if (mode == 0) return 2;
  const uint32_t start = mode & 0xFFFF;
  for (uint32_t i = 0; i < 2; ++i) record->pages[start + i].pszTitle = kPageTitles[i];
  return 2;
}

// What a page's dialog tells the hook: it loses the focus, or it is applied.
void NotifyPage(HWND page, int code) {
  struct {
    HWND from;
    uintptr_t id;
    int code;
  } header{page, 0, code};
  ASSERT_NE(nullptr, sPagesRecord);
  EXPECT_EQ(reinterpret_cast<void*>(&GDXVOSUI::DlgProcHook), sPagesRecord->hook);
  EXPECT_EQ(0, DlgProcHook(page, 0x004E /* WM_NOTIFY */, 0, reinterpret_cast<LPARAM>(&header),
                           sPagesRecord));
}

std::vector<UINT> Functions(const KvSheetRecord& sheet) {
  std::vector<UINT> functions;
  for (const KvSheetCall& call : sheet.calls) functions.push_back(call.function);
  return functions;
}

// A prompted document sheet with the pages of a page library: each page is
// added with the driver's page callback, the user's answer is the prompt's,
// and the page shown last opens first next time, whatever its title's
// characters.
TEST_F(UiLibraryTest, APromptedSheetAddsThePagesAndReopensTheLastOne) {
  // Titles are kept in the system's code page, here a Japanese one: the
  // library takes it when it is loaded.
  UiLibraryKeeper().Stop();
  FreeLibrary(fModule);
  KvMachineSetAnsiCodePage(932);
  fModule = LoadLibraryW(fModulePath.c_str());
  ASSERT_NE(nullptr, fModule);
  PageLibrary library(u"twopages.dll", &TwoPagesInitialize);
  struct Restore {
    ~Restore() { sPagesRecord = nullptr; }
  } restore;
  // The object that shows the prompt is held first; its sheet is served by
  // the object handed back last (the server keeps it for the next call),
  // whose configuration's defaults, the sheets' settings, name the page
  // library.
  Held caller(fPrinter);
  ASSERT_TRUE(caller.get());
  {
    Held sheetObject(fPrinter);
    ASSERT_TRUE(sheetObject.get());
    MPersistentObject* defaults = StoreFind(sheetObject->GetConfiguration(), 359);
    ASSERT_NE(nullptr, defaults);
    uint32_t listKey = 63, none = 0;
    auto* list = new GAttributeComposite(&listKey);
    list->AddChild(new GStringAttribute("twopages.dll", &none));
    StoreRelease(defaults->RemoveDescendantByKey(&listKey));
    defaults->AddChild(list);
  }
  auto window = [](const char16_t* text, DWORD style, HWND parent) {
    return CreateWindowExW(0, u"Static", text, style, 0, 0, 10, 10, parent, 0, nullptr, nullptr);
  };
  HWND frame = window(u"Properties", WS_POPUP, nullptr);
  // The window's text is not the entry's title: the entry's is kept.
  HWND second = window(u"page window", WS_CHILD, frame);
  std::u16string name = kUiPrinter;
  // The application's device mode goes in and comes back.
  Bytes dm(1172, 0);
  auto prompt = [&](LONG answer, std::function<void()> user) {
    KvSetSheetUser([answer, user](PROPSHEETUI_INFO&) {
      user();
      return answer;
    });
    const Bytes in = dm;
    return caller->DocumentProperties(nullptr, fPrinter, name.data(), dm.data(),
                                      in[68] ? in.data() : nullptr, in.size(),
                                      DM_IN_PROMPT | DM_IN_BUFFER | DM_OUT_BUFFER);
  };
  // The user leaves the second page and applies: OK.
  EXPECT_EQ(1, prompt(CPSUI_OK, [&] {
              // The pages see a document sheet's record: the sheet kind
              // where the kind belongs, the lock bits in the lock word.
              EXPECT_EQ(60u, sPagesRecord->size);
              EXPECT_EQ(3u, sPagesRecord->requestFlags);
              EXPECT_EQ(sPagesRecord->session->fFlagWord, sPagesRecord->lockWord);
              DlgProcHook(second, WM_INITDIALOG, 0,
                          reinterpret_cast<LPARAM>(&sPagesRecord->pages[1]), sPagesRecord);
              NotifyPage(second, -201 /* PSN_KILLACTIVE */);
              NotifyPage(second, -202 /* PSN_APPLY */);
            }));
  KvSheetRecord sheet = KvLastSheet();
  ASSERT_EQ(2u, sheet.pages.size());
  for (const PROPSHEETPAGEW& page : sheet.pages) {
    EXPECT_TRUE(page.dwFlags & PSP_USECALLBACK);
    EXPECT_EQ(&GDXVOSUI::PropPageCallback, page.pfnCallback);
  }
  EXPECT_EQ(std::u16string(kPageTitles[0]), sheet.pages[0].pszTitle);
  // No page shown before: no start page. The page's apply sets the result.
  EXPECT_EQ((std::vector<UINT>{CPSFUNC_ADD_PROPSHEETPAGEW, CPSFUNC_ADD_PROPSHEETPAGEW,
                               CPSFUNC_SET_RESULT}),
            Functions(sheet));
  EXPECT_EQ(CPSUI_OK, sheet.calls[2].second);

  // The next sheet opens on the second page (the stand-in's handle 2); the
  // user cancels it.
  EXPECT_EQ(2, prompt(CPSUI_CANCEL, [] {}));
  sheet = KvLastSheet();
  EXPECT_EQ((std::vector<UINT>{CPSFUNC_ADD_PROPSHEETPAGEW, CPSFUNC_ADD_PROPSHEETPAGEW,
                               CPSFUNC_SET_HSTARTPAGE}),
            Functions(sheet));
  ASSERT_EQ(3u, sheet.calls.size());
  EXPECT_EQ(2, sheet.calls[2].first);
  DestroyWindow(frame);
}

}  // namespace

namespace {

TEST_F(UiLibraryTest, DocumentSheetFromInitToDestroy) {
  // Without the pages' resource module the library's pages build nothing.
  KvRemovePageResources(fModulePath);
  GDriverServer* server = GDriverServer::Instance();
  const size_t handles = KvOpenPrinterCount();
  Bytes out(1172, 0);
  std::u16string device = kUiPrinter;
  DOCUMENTPROPERTYHEADER header{};
  header.cbSize = kDocumentPropertyHeaderSize;
  header.hPrinter = fPrinter;
  header.pszPrinterName = device.data();
  header.pdmOut = reinterpret_cast<DEVMODEW*>(out.data());
  header.fMode = DM_COPY | DM_USER_DEFAULT;
  PROPSHEETUI_INFO info{};
  info.cbSize = sizeof info;
  info.lParamInit = reinterpret_cast<LPARAM>(&header);
  info.Reason = PROPSHEETUI_REASON_INIT;
  // No page-extension manager builds a page: INIT answers 0, yet the sheet
  // holds its object until DESTROY.
  EXPECT_EQ(0, DrvDocumentPropertySheets(&info, 0));
  auto* object = reinterpret_cast<GDXVOSUI*>(info.UserData);
  ASSERT_NE(nullptr, object);
  const uint32_t ticket = object->GetTicket();
  EXPECT_EQ(object, dynamic_cast<GDXVOSUI*>(server->FindPrinterObject(ticket)));
  ASSERT_NE(nullptr, object->GetSheetData());
  EXPECT_EQ(3u, object->GetSheetData()->fKind);
  // The user may write printer data through the object's own handle.
  EXPECT_TRUE(object->IsUsingOwnHandle());
  std::u16string exportPrinting = u"ExportPrinting";
  DWORD value = 0, type = 0, needed = 0;
  EXPECT_EQ(ERROR_SUCCESS,
            GetPrinterDataW(fPrinter, exportPrinting.data(), &type,
                            reinterpret_cast<LPBYTE>(&value), sizeof value, &needed));
  EXPECT_EQ(1u, value);

  PROPSHEETUI_INFO_HEADER title{};
  info.Reason = PROPSHEETUI_REASON_GET_INFO_HEADER;
  EXPECT_EQ(1, DrvDocumentPropertySheets(&info, reinterpret_cast<LPARAM>(&title)));
  EXPECT_EQ(PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE | PSUIHDRF_DEFTITLE, title.Flags);
  EXPECT_EQ(device, std::u16string(title.pTitle));

  SETRESULT_INFO result{sizeof(SETRESULT_INFO), 0, nullptr, CPSUI_OK};
  info.Reason = PROPSHEETUI_REASON_SET_RESULT;
  EXPECT_EQ(1, DrvDocumentPropertySheets(&info, reinterpret_cast<LPARAM>(&result)));
  EXPECT_EQ(static_cast<ULONG_PTR>(CPSUI_OK), info.Result);
  EXPECT_TRUE(GDevModeBase::CheckHeader(out.data(), out.size()));  // DM_COPY: copied out

  info.Reason = PROPSHEETUI_REASON_DESTROY;
  EXPECT_EQ(1, DrvDocumentPropertySheets(&info, 0));
  EXPECT_EQ(0u, info.UserData);
  EXPECT_EQ(nullptr, server->FindPrinterObject(ticket));
  EXPECT_EQ(handles, KvOpenPrinterCount());
}

}  // namespace
