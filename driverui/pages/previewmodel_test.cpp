// The preview model: its inputs from the settings, what a click on the
// preview turns, and when it asks to be drawn again.
#include "driverui/pages/previewmodel.h"

#include <gtest/gtest.h>

#include "driverui/pages/testdata/docpage.h"
#include "driverui/pages/watermarks.h"

using namespace pagestest;

namespace {

class PreviewModelTest : public DocPageTest {};

TEST_F(PreviewModelTest, TheInputsFollowTheSettings) {
  Add(fDocumentNode, Value(kvkeys::kStitching, 1));
  const uint32_t model = kvkeys::kInstalledOutputAccessory;
  Add(fDocumentNode, new GStringAttribute("K5112A", &model));
  GSettingsAccessor layout = fSheet.fContext->Settings();
  layout.Select(kvkeys::kLayout);
  layout.SetInt(kvkeys::kNUp, 4);
  layout.SetInt(kvkeys::kNUpBorders, 1);
  layout.SetInt(kvkeys::kNUpPageOrder, 3);
  Set(kvkeys::kDuplexUnit, 1);
  Set(kvkeys::kDuplex, 1);
  Set(kvkeys::kPaperSize, 99);  // unknown: drawn as Letter
  Set(kvkeys::kFitToOtherSize, 1);
  Set(kvkeys::kTargetPaperSize, 23);
  GPreviewFeature preview(fSheet.fContext.get());
  const GPreviewInputs in = preview.Inputs();
  EXPECT_EQ(4, in.pagesPerSheet);
  EXPECT_EQ(3, in.pageOrder);
  EXPECT_TRUE(in.borders);
  EXPECT_EQ(0, in.bookletSheet);
  EXPECT_EQ(5100, in.paperWidth);
  EXPECT_EQ(6600, in.paperHeight);
  EXPECT_EQ(4960, in.targetWidth);
  EXPECT_TRUE(in.fit);
  EXPECT_TRUE(in.staple);
  EXPECT_EQ(2, in.twoSided);  // stored 1 in portrait shows as flip pages up
  // The model opened the editing state: the defaults exist.
  EXPECT_EQ(4u, WatermarkRecords(fSheet.fContext.get()).size());
  Set(kvkeys::kDuplexUnit, 0);
  EXPECT_EQ(0, preview.Inputs().twoSided);
}

TEST_F(PreviewModelTest, AClickTurnsTheOrientationAndMovesTheBinding) {
  GPreviewFeature preview(fSheet.fContext.get());
  const struct {
    int16_t degrees, duplex, turned, moved;
  } cases[] = {{0, 1, 90, 2}, {180, 2, 90, 1}, {90, 1, 0, 2}, {270, 0, 0, 0}, {0, 5, 90, 5}};
  for (const auto& c : cases) {
    Set(kvkeys::kOrientation, c.degrees);
    Set(kvkeys::kDuplex, c.duplex);
    preview.ToggleOrientation();
    EXPECT_EQ(c.turned, fSheet.Int(kvkeys::kOrientation)) << c.degrees;
    EXPECT_EQ(c.moved, fSheet.Int(kvkeys::kDuplex)) << c.degrees;
  }
}

TEST_F(PreviewModelTest, ItChangesWithTheLayoutAndTheWatermarkBeingEdited) {
  GPreviewFeature preview(fSheet.fContext.get());
  // A new user action: the defaults' writes are behind it.
  fSheet.fContext->BeginUpdate(nullptr);
  EXPECT_FALSE(preview.HasChanged());
  GSettingsAccessor layout = fSheet.fContext->Settings();
  layout.Select(kvkeys::kLayout);
  layout.SetInt(kvkeys::kNUp, 2);
  EXPECT_TRUE(preview.HasChanged());
  fSheet.fContext->RevertChanges();
  EXPECT_EQ(1, Layout(kvkeys::kNUp));
  EXPECT_FALSE(preview.HasChanged());
  fSheet.fContext->BeginUpdate(nullptr);
  preview.Watermark()->SetShade(32);
  EXPECT_TRUE(preview.HasChanged());
  // Undoing an edit of the copy touches no saved record.
  fSheet.fContext->RevertChanges();
  ASSERT_EQ(4u, WatermarkRecords(fSheet.fContext.get()).size());
  for (MPersistentObject* record : WatermarkRecords(fSheet.fContext.get()))
    EXPECT_EQ(224, GWatermarkEditFeature::RecordInt(record, kvkeys::kWatermarkShade, 0));
}

}  // namespace
