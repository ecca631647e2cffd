// The job state's drawing services: graphics-state stack, nested paths,
// clips, and the cached line-style attributes and graphics bundle.
#include "framework/object/settings/settingkeys.h"
#include "framework/pipeline/graphics/graphic.h"
#include "framework/pipeline/gstate/clip.h"
#include "framework/pipeline/gstate/graphicbundle.h"
#include "framework/pipeline/gstate/stateattr.h"
#include "framework/pipeline/job/jobstate.h"

using namespace kvkeys;

namespace {}

// Keeps the drawing state of a job and passes changes on to a graphics bundle. BeginPath and
// EndPath build a tree of nested paths. SetClip turns the finished path into the current clip, or
// saves and restores state through the graphics stack. Line-style attributes are cached and handed
// out only when they differ from the last one given. Clips go into the bundle as copies, so the
// job's own clip stays separate.
GPathGraphic* GJobState::GetCurrentPath() const { return static_cast<GPathGraphic*>(fPath.Get()); }
GClip* GJobState::GetCurrentClip() const { return static_cast<GClip*>(fClip.Get()); }

// The last-given pointers are plain addresses into the caches, so they are cleared with them.
// Otherwise a later object at the same address could pass for one already given out.
void GJobState::ClearDrawingState() {
  fPath.Release();
  fPathStack.clear();
  fPathDepth = 0;
  fGraphicsStack.clear();
  fClip.Release();
  fCapCache.Release();
  fJointCache.Release();
  fMiterCache.Release();
  fLastCap = nullptr;
  fLastJoint = nullptr;
  fBundle.Release();
}

// Returns the bundle with its contents kept, unlike GetGraphicBundle, which hands out an empty
// one.
GGraphicBundle* GJobState::Bundle() {
  if (!fBundle) fBundle = GCountedPtr(new GGraphicBundle());
  return static_cast<GGraphicBundle*>(fBundle.Get());
}

GGraphicBundle* GJobState::GetGraphicBundle() {
  // A count of 0 means the job is the sole holder, so the bundle can be emptied and used again. If
  // someone else holds it, a new one is made and theirs keeps its contents.
  if (fBundle && fBundle->ReferenceCount() == 0) {
    fBundle->RemoveAllChildren();
    return static_cast<GGraphicBundle*>(fBundle.Get());
  }
  fBundle = GCountedPtr(new GGraphicBundle());
  return static_cast<GGraphicBundle*>(fBundle.Get());
}

// Returns null when the style is the one last given, meaning there is nothing to send. Styles 1,
// 1, 2 give an object, null, then another object.
GCap* GJobState::GetCapAttribute(uint32_t style) {
  auto* cap = static_cast<GCap*>(fCapCache.Get());
  if (!cap || cap->GetStyle() != style) {
    // The new cap is allocated while the cache still holds the old one, so its address cannot
    // equal fLastCap.
    cap = new GCap(style, nullptr);
    fCapCache = GCountedPtr(cap);
  }
  if (cap == fLastCap) return nullptr;
  fLastCap = cap;
  return cap;
}

// Style 0 is the mitered joint, which is cached apart and matched by its limit. Switching between
// the two kinds reuses both objects, yet each switch returns the joint because fLastJoint differs.
GJoint* GJobState::GetJointAttribute(uint32_t style, float miterLimit) {
  GJoint* joint = nullptr;
  if (style != 0) {
    joint = static_cast<GJoint*>(fJointCache.Get());
    if (!joint || joint->GetStyle() != style) {
      joint = new GJoint(style, nullptr);
      fJointCache = GCountedPtr(joint);
    }
  } else {
    auto* miter = static_cast<GMiterJoint*>(fMiterCache.Get());
    if (!miter || miter->GetMiterLimit() != miterLimit) {
      miter = new GMiterJoint(miterLimit, nullptr);
      fMiterCache = GCountedPtr(miter);
    }
    joint = miter;
  }
  if (joint == fLastJoint) return nullptr;
  fLastJoint = joint;
  return joint;
}

void GJobState::PushGraphicsState() {
  GCountedPtr clip(fClip ? fClip->Copy() : nullptr);
  fGraphicsStack.push_back(SavedGraphicsState{fCap, fJoint, fMiter, fLineValue, clip});
}

void GJobState::PopGraphicsState() {
  // Without a saved state the clip falls back to the page, and the cap, joint, miter and line
  // values stay as they are.
  if (fGraphicsStack.empty()) {
    fClip.Release();
    Bundle()->StoreClip(new GClipToPage());
    fStyleFlag = 0;
    return;
  }
  SavedGraphicsState top = fGraphicsStack.back();
  fGraphicsStack.pop_back();
  fCap = top.cap;
  fJoint = top.joint;
  fMiter = top.miterLimit;
  fLineValue = top.lineValue;
  fClip = top.clip;
  GGraphicBundle* bundle = Bundle();
  if (GCap* cap = GetCapAttribute(fCap)) bundle->StoreCap(cap);
  if (GJoint* joint = GetJointAttribute(fJoint, fMiter)) bundle->StoreJoint(joint);
  bundle->StoreClip(fClip ? static_cast<GAttribute*>(fClip->Copy()) : new GClipToPage());
  fStyleFlag = 0;
}

uint16_t GJobState::BeginPath() {
  if (fPathDepth == 0) {
    // At the top level an existing path is continued, so successive paths collect in one object
    // until SetClip uses it up.
    if (!fPath) fPath = GCountedPtr(new GPathGraphic());
  } else {
    fPathStack.push_back(fPath);
    fPath = GCountedPtr(new GPathGraphic());
  }
  fPathFlag = 0;
  return static_cast<uint16_t>(++fPathDepth);
}

uint16_t GJobState::EndPath(uint16_t value) {
  // The depth drops first, so 0 below means the outermost path is ending. That path stays current
  // for a later SetClip.
  if (fPathDepth > 0) --fPathDepth;
  if (fPath) {
    if (fPathDepth == 0)
      ClosePathAtTop(value);
    else if (ShouldCloseSubpath(value))
      GetCurrentPath()->Close();
    if (!fPathStack.empty()) {
      GCountedPtr outer = fPathStack.back();
      fPathStack.pop_back();
      // The outer path must take the inner one before fPath is reassigned, since that assignment
      // gives up the job's hold on it.
      if (outer) outer->AddChild(fPath.Get());
      fPath = outer;
    }
  }
  fPathFlag = 0;
  return static_cast<uint16_t>(fPathDepth);
}

uint16_t GJobState::SetClip(uint32_t fillMode, uint16_t code) {
  switch (code) {
    case 0:
      PushGraphicsState();
      return 1;
    case 1:
      PopGraphicsState();
      return 1;
    case 2:
    case 3:
      break;
    default:
      return 0;
  }
  if (!fPath) {
    fClip.Release();
    Bundle()->StoreClip(new GClipToPage());
  } else {
    auto* path = static_cast<GPathGraphic*>(fPath->Copy());
    const uint32_t key = kClip;
    // Code 3 passes flags 1 and 0. Code 2 passes 0 and 1, or 0 and 0 when fillMode is 1.
    auto* clip = new GClipToPath(path, code == 3 ? 1 : 0, code == 2 && fillMode != 1 ? 1 : 0, &key);
    fClip = GCountedPtr(clip);
    Bundle()->StoreClip(static_cast<GAttribute*>(clip->Copy()));
    // The clip has its own copy of the path, so releasing this one makes the next BeginPath start
    // empty.
    fPath.Release();
  }
  fStyleFlag = 0;
  return 1;
}
