// Clips: the clip base with its fill rule and clip region, the page clip,
// the path clip, and the clips to one rectangle and to a list of them. All
// clips are of one kind (756), so any clip replaces any clip of its key.
//
// Stored parts, each after its base's part:
//   GClip                   version:u32 (1) fill-rule:u32 region:u32
//   GClipToPage             version:u32 (read and not tested)
//   GClipToPath             version:u32 (1) path:object-reference
//   GClipToSingleRectangle  version:u32 (1) left:i16 top:i16 right:i16 bottom:i16
//   GClipToRectangle        version:u32 (1) count:u32 (left:i16 top:i16 right:i16
//   bottom:i16){count}
// The others stop their part at another version. A path reference that is
// not a path fails the restore; a rectangle count the input cannot supply
// fails the read. A restored rectangle list replaces the one held.
#pragma once

#include <vector>

#include "framework/object/persist/countptr.h"
#include "framework/object/settings/settingkeys.h"
#include "framework/pipeline/gstate/shortrect.h"
#include "framework/pipeline/gstate/stateattr.h"

class GPathGraphic;

class GClip : public GStateAttribute {
 public:
  static constexpr uint32_t kNotGiven = 2;

  GClip() = default;  // fill rule 2, region 2
  GClip(uint32_t region, uint32_t fillRule, const uint32_t* key)
      : GStateAttribute(key), fFillRule(fillRule), fRegion(region) {}
  GClip(const GClip& other) = default;
  GClip& operator=(const GClip& other) = default;

  RWspace BinaryStoreSize() const override;  // + 12
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;                     // 756, 754, 753, 751
  bool IsEqualTo(const MPersistentObject* other) const override;  // key, rule, region
  RWClassID TypeId() const override;                              // 756
  // The clip's rectangle when it has one (answers 1), else 0.
  virtual int32_t GetBounds(ShortRect* out) = 0;

  uint32_t GetFillRule() const { return fFillRule; }
  void SetFillRule(uint32_t rule) { fFillRule = rule; }
  uint32_t GetClipRegion() const { return fRegion; }
  void SetClipRegion(uint32_t region) { fRegion = region; }
  uint32_t GetSecondValue() const { return fRegion; }

 private:
  uint32_t fFillRule = kNotGiven;
  uint32_t fRegion = kNotGiven;
};

class GClipToPage : public GClip {
  KV_DECLARE_PERSISTENT(GClipToPage)

 public:
  static constexpr uint32_t kDefaultKey = kvkeys::kClip;

  GClipToPage();  // key 177
  explicit GClipToPage(const uint32_t* key) : GClip(0, 1, key) {}
  GClipToPage(const GClipToPage& other) = default;

  RWspace BinaryStoreSize() const override;  // + 4
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;
  bool IsEqualTo(const MPersistentObject* other) const override;
  uint32_t Accept(GPeripheral* peripheral) override;  // ClipToPage
  int32_t GetBounds(ShortRect* out) override;         // 0
};

class GClipToPath : public GClip {
  KV_DECLARE_PERSISTENT(GClipToPath)

 public:
  GClipToPath() = default;
  // Takes the path over.
  GClipToPath(GPathGraphic* path, uint32_t region, uint32_t fillRule, const uint32_t* key);
  GClipToPath(const GClipToPath& other);  // a Copy of the other's path
  GClipToPath& operator=(const GClipToPath& other);
  ~GClipToPath() override;

  RWspace BinaryStoreSize() const override;  // + 4 + the path's reference
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;
  bool IsEqualTo(const MPersistentObject* other) const override;
  uint32_t Accept(GPeripheral* peripheral) override;  // ClipToPath
  int32_t GetBounds(ShortRect* out) override;         // the path's; 0 without one

  GPathGraphic* GetPath() const;

 private:
  GCountedPtr fPath;  // held by this clip alone
};

class GClipToSingleRectangle : public GClip {
  KV_DECLARE_PERSISTENT(GClipToSingleRectangle)

 public:
  GClipToSingleRectangle() = default;
  GClipToSingleRectangle(const ShortRect& rect, uint32_t region, uint32_t fillRule,
                         const uint32_t* key)
      : GClip(region, fillRule, key), fRect(rect) {}
  // The copy keeps the clip part (fill rule, region, key) with the rectangle.
  GClipToSingleRectangle(const GClipToSingleRectangle& other) = default;
  GClipToSingleRectangle& operator=(const GClipToSingleRectangle& other) = default;

  RWspace BinaryStoreSize() const override;  // + 12
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;
  bool IsEqualTo(const MPersistentObject* other) const override;
  uint32_t Accept(GPeripheral* peripheral) override;  // ClipToSingleRectangle
  int32_t GetBounds(ShortRect* out) override;         // 1, the rectangle

  const ShortRect& GetRectangle() const { return fRect; }
  void SetRectangle(const ShortRect& rect) { fRect = rect; }

 private:
  ShortRect fRect;
};

class GClipToRectangle : public GClip {
  KV_DECLARE_PERSISTENT(GClipToRectangle)

 public:
  GClipToRectangle() = default;
  GClipToRectangle(const ShortRect& rect, uint32_t region, uint32_t fillRule, const uint32_t* key);
  GClipToRectangle(const std::vector<ShortRect>& rects, uint32_t region, uint32_t fillRule,
                   const uint32_t* key);
  // The copy keeps the clip part (fill rule, region, key) with the rectangles.
  GClipToRectangle(const GClipToRectangle& other) = default;
  GClipToRectangle& operator=(const GClipToRectangle& other) = default;

  RWspace BinaryStoreSize() const override;  // + 8 + 8 per rectangle
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;
  bool IsEqualTo(const MPersistentObject* other) const override;
  uint32_t Accept(GPeripheral* peripheral) override;  // ClipToRectangle
  // 1 and the rectangle that holds every rectangle; 0 without rectangles.
  int32_t GetBounds(ShortRect* out) override;

  // The rectangle at index, or the empty rectangle at or past the count.
  ShortRect GetRectangle(size_t index) const;
  uint32_t GetCount() const { return static_cast<uint32_t>(fRects.size()); }
  void Append(const ShortRect& rect) { fRects.push_back(rect); }
  int32_t Find(const ShortRect& rect) const;  // index of the first equal one, or -1
  uint32_t Occurrences(const ShortRect& rect) const;
  bool Remove(const ShortRect& rect);  // the first equal one
  uint32_t RemoveAll(const ShortRect& rect);

 private:
  std::vector<ShortRect> fRects;
};
