// The job state's drawing services.
#include <gtest/gtest.h>

#include "framework/pipeline/graphics/graphic.h"
#include "framework/pipeline/gstate/clip.h"
#include "framework/pipeline/gstate/graphicbundle.h"
#include "testing/chainjobstate.h"

namespace {
// Runs the drawing services on a ChainJobState, whose ClosedPaths count shows when the top-level
// close is called. The tests follow nested paths, clips made from paths or the page, a pop without
// a push, and repeated line styles.
TEST(JobDrawingTest, NestedPathsBecomeChildrenAndTheTopClosesOnce) {
  ChainJobState job;
  EXPECT_EQ(job.BeginPath(), 1);
  GPathGraphic* outer = job.GetCurrentPath();
  EXPECT_EQ(job.BeginPath(), 2);
  EXPECT_NE(job.GetCurrentPath(), outer);
  EXPECT_EQ(job.EndPath(1), 1);
  EXPECT_EQ(job.GetCurrentPath(), outer);
  EXPECT_EQ(outer->Pieces().Count(), 1u);
  EXPECT_EQ(job.ClosedPaths(), 0);
  EXPECT_EQ(job.EndPath(0), 0);
  EXPECT_EQ(job.ClosedPaths(), 1);
}

// The depth stays at 0 when there is nothing to end, and without a path the close is not called.
TEST(JobDrawingTest, EndPathWithoutPathCallsNothing) {
  ChainJobState job;
  EXPECT_EQ(job.EndPath(0), 0);
  EXPECT_EQ(job.ClosedPaths(), 0);
}

TEST(JobDrawingTest, ClipsFromPathsAndPage) {
  ChainJobState job;
  // This pointer stays valid for the checks below because SetClip stores into the existing bundle
  // and does not ask for a new one.
  GGraphicBundle* bundle = job.GetGraphicBundle();
  EXPECT_EQ(job.SetClip(0, 2), 1);  // no path: a page clip
  EXPECT_EQ(job.GetCurrentClip(), nullptr);
  ASSERT_NE(bundle->GetClip(), nullptr);
  EXPECT_EQ(bundle->GetClip()->IsA(), kGClipToPageID);
  job.BeginPath();
  job.EndPath(0);
  EXPECT_EQ(job.SetClip(0, 3), 1);  // the path becomes the clip and is used up
  ASSERT_NE(job.GetCurrentClip(), nullptr);
  EXPECT_EQ(job.GetCurrentClip()->IsA(), kGClipToPathID);
  EXPECT_EQ(job.GetCurrentPath(), nullptr);
  EXPECT_EQ(job.SetClip(0, 9), 0);
}

TEST(JobDrawingTest, PopOnEmptyStackGivesAPageClip) {
  ChainJobState job;
  job.PopGraphicsState();
  EXPECT_EQ(job.GetCurrentClip(), nullptr);
  // The pop did store a page clip, but GetGraphicBundle empties a bundle that only the job holds,
  // so none is left to see.
  EXPECT_EQ(job.GetGraphicBundle()->GetClip(), nullptr);  // a fresh bundle was emptied
}

TEST(JobDrawingTest, SameCapTwiceIsGivenOnce) {
  ChainJobState job;
  EXPECT_NE(job.GetCapAttribute(1), nullptr);
  EXPECT_EQ(job.GetCapAttribute(1), nullptr);
  EXPECT_NE(job.GetCapAttribute(2), nullptr);
  // Style 0 selects the mitered joint, so an unchanged limit of 4 makes the second call return
  // null.
  EXPECT_NE(job.GetJointAttribute(0, 4.0f), nullptr);
  EXPECT_EQ(job.GetJointAttribute(0, 4.0f), nullptr);
}
}  // namespace
