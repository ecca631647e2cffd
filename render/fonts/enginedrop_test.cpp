// The driver's engine fonts end to end: a device's font cache over the
// enabled driver, DrvDestroyFont reaching it through the registry, and the
// spare device giving its fonts up.
#include <gtest/gtest.h>

#include "platform/ddi/font/engfont.h"
#include "render/ddi/drivertest.h"
#include "render/ddi/ntpdev.h"
#include "render/device/ntdevice.h"
#include "render/fonts/fontconsumer.h"
#include "render/fonts/ntfntcache.h"
#include "render/fonts/ntfonts.h"
#include "render/fonts/ttfontnt.h"

namespace {

class EngineFontDrop : public DriverTest {};

TEST_F(EngineFontDrop, DestroyingAFontEmptiesTheDevicesCache) {
  auto dc = Open();
  ASSERT_TRUE(dc);
  GNTDevice* device = static_cast<NTPdev*>(dc->Pdev())->device;
  ASSERT_TRUE(device);
  auto* cache = dynamic_cast<GFontCacheNT*>(device->GetFontCache());
  ASSERT_TRUE(cache);
  ASSERT_TRUE(dynamic_cast<GTTFontFilePoolNT*>(GetTTFontFilePool()));
  kvddi::LogicalFont logical;
  logical.face = u"Liberation Sans";
  logical.height = 50;
  FONTOBJ* font = kvddi::RealizeFont(logical);
  ASSERT_TRUE(font);
  font->pvConsumer = new FontConsumerRecord();
  GFontDescription request;
  request.emHeight = 50;
  GFontRequest choice;
  const uint32_t key = font->iUniq << 5;
  auto* tt = new GTTFont(font, request, choice, device);
  EXPECT_EQ(tt->CanDownload(), 1);
  cache->PutEngineFont(key, tt, 16);
  cache->PutEngineFont(key, new GBitmapFont(font, request, choice, device), 3);
  std::unique_ptr<GFont> found(cache->FindEngineFont(key, 16));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->GetFontKind(), 3u);
  found.reset();
  auto destroy = fDriver->As<void (*)(FONTOBJ*)>(INDEX_DrvDestroyFont);
  destroy(font);
  EXPECT_EQ(font->pvConsumer, nullptr);
  EXPECT_EQ(cache->EngineFontCount(), 0u);
  EXPECT_FALSE(cache->FindEngineFont(key, 16));
  kvddi::DeleteFont(font);
}

TEST_F(EngineFontDrop, TheSpareDeviceKeepsNoFonts) {
  auto dc = Open();
  ASSERT_TRUE(dc);
  GNTDevice* device = static_cast<NTPdev*>(dc->Pdev())->device;
  kvddi::LogicalFont logical;
  logical.face = u"DejaVu Sans";
  logical.height = 30;
  FONTOBJ* font = kvddi::RealizeFont(logical);
  ASSERT_TRUE(font);
  GFontCache* cache = device->GetFontCache();
  ASSERT_TRUE(cache);
  cache->PutEngineFont(font->iUniq << 5,
                       new GTTFont(font, GFontDescription(), GFontRequest(), device), 0);
  GTTFontFilePool* pool = GetTTFontFilePool();
  ASSERT_TRUE(pool);
  EXPECT_EQ(pool->EntryCount(), 1u);
  // The printer context goes: its device becomes the driver server's spare
  // and, the last device gone, the pool forgets its readers; the spare's
  // fonts went first, so that no handle outlives its reader.
  dc.reset();
  EXPECT_EQ(cache->EngineFontCount(), 0u);
  EXPECT_EQ(pool->EntryCount(), 0u);
  EXPECT_EQ(pool->ReaderCount(), 0u);
  kvddi::DeleteFont(font);
}

TEST_F(EngineFontDrop, AResetHandsTheNewDevicesFontsToTheJobsDevice) {
  auto dc = Open();
  ASSERT_TRUE(dc);
  ASSERT_TRUE(dc->StartDoc(u"Reset", 1));
  ASSERT_TRUE(dc->StartPage());
  ASSERT_TRUE(dc->EndPage());
  auto* oldRecord = static_cast<NTPdev*>(dc->Pdev());
  GNTDevice* jobDevice = oldRecord->device;
  HDEV hdev = nullptr;
  DHPDEV fresh = EnableFreshPdev(&hdev);
  ASSERT_TRUE(fresh);
  GNTDevice* newDevice = static_cast<NTPdev*>(fresh)->device;
  kvddi::LogicalFont logical;
  logical.face = u"DejaVu Sans";
  logical.height = 30;
  FONTOBJ* font = kvddi::RealizeFont(logical);
  ASSERT_TRUE(font);
  const uint32_t key = font->iUniq << 5;
  newDevice->GetFontCache()->PutEngineFont(
      key, new GBitmapFont(font, GFontDescription(), GFontRequest(), newDevice), 17);
  ASSERT_TRUE(DrvResetPDEV(oldRecord, fresh));
  // The job's device goes on under the new PDEV with the font.
  std::unique_ptr<GFont> moved(jobDevice->GetFontCache()->FindEngineFont(key, 17));
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->GetDevice(), jobDevice);
  EXPECT_EQ(newDevice->GetFontCache()->EngineFontCount(), 0u);
  moved.reset();
  // The job ends on the new PDEV's surface.
  HSURF surface = DrvEnableSurface(fresh);
  ASSERT_TRUE(surface);
  SURFOBJ* so = EngLockSurface(surface);
  so->dhpdev = fresh;
  std::u16string doc = u"Reset";
  ASSERT_TRUE(DrvStartDoc(so, doc.data(), 1));
  ASSERT_TRUE(DrvEndDoc(so, 0));
  EngUnlockSurface(so);
  DrvDisableSurface(fresh);
  DrvDisablePDEV(fresh);
  kvddi::DeleteDevice(hdev);
  auto destroy = fDriver->As<void (*)(FONTOBJ*)>(INDEX_DrvDestroyFont);
  destroy(font);
  kvddi::DeleteFont(font);
}

}  // namespace
