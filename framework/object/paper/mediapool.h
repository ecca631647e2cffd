// Media (one paper size as the printer prints it, in dots of the medium's
// own resolution) and the configuration's pool of them with its search by
// orientation, resolution, size range and paper id.
//
// Stored parts, after the GAttribute part (GMedia) or the GEnumAttribute
// part (GMediaPool), binary stream and file alike:
//   GMedia      version:u32 (1) name paper-width:i16 paper-height:i16
//               imageable-width:i16 imageable-height:i16 origin-x:i16
//               origin-y:i16 orientation:i32 x-resolution:u16
//               y-resolution:u16 further:u16 first-text second-text
//               paper-id:i16
//   GMediaPool  version:u32 (1; read and ignored)
// A medium whose version is not 1 keeps all its values but the attribute
// part.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/object/settings/attributecomposite.h"
#include "platform/rw/cstring.h"

struct GSize16 {
  int16_t cx = 0;
  int16_t cy = 0;
  bool operator==(const GSize16&) const = default;
};

struct GPoint16 {
  int16_t x = 0;
  int16_t y = 0;
  bool operator==(const GPoint16&) const = default;
};

struct GRect16 {
  int16_t left = 0;
  int16_t top = 0;
  int16_t right = 0;
  int16_t bottom = 0;
  bool operator==(const GRect16&) const = default;
};

// Paper ids of the pool's limit media.
inline constexpr int16_t kSmallestMediumId = 17385;
inline constexpr int16_t kLargestMediumId = 17384;

class GMedia : public GAttribute {
  KV_DECLARE_PERSISTENT(GMedia)

 public:
  static constexpr uint16_t kDefaultResolution = 600;

  GMedia();
  // Null texts are empty.
  GMedia(const char* name, GSize16 paperSize, GSize16 imageableSize, GPoint16 imageableOrigin,
         int32_t orientation, int16_t paperId, uint16_t xResolution, uint16_t yResolution,
         const uint32_t* key, uint16_t furtherValue, const char* firstText, const char* secondText);
  GMedia(const GMedia& other);
  GMedia& operator=(const GMedia& other);  // attribute part, changed flag, every field
  ~GMedia() override;

  RWspace BinaryStoreSize() const override;
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 1002, 753, 751
  bool IsEqualTo(const MPersistentObject* other) const override;
  uint32_t Accept(GPeripheral* peripheral) override;  // SetMedia

  const RWCString& GetName() const { return fName; }
  GSize16 GetPaperSize() const { return fPaperSize; }
  GSize16 GetImageableSize() const { return fImageableSize; }
  GPoint16 GetImageableOrigin() const { return fOrigin; }
  GRect16 GetImageableRect() const;
  GPoint16 GetImageableEnd() const;       // right and bottom edge of the imageable area
  GSize16 GetRightBottomMargins() const;  // right and bottom margin
  int32_t GetOrientation() const { return fOrientation; }
  uint16_t GetXResolution() const { return fXResolution; }
  uint16_t GetYResolution() const { return fYResolution; }
  uint16_t GetFurtherValue() const { return fFurther; }
  const RWCString& GetFirstText() const { return fFirstText; }
  const RWCString& GetSecondText() const { return fSecondText; }
  int16_t GetPaperId() const { return fPaperId; }

  void SetPaperId(int16_t id) { fPaperId = id; }
  void SetFurtherValue(uint16_t value) { fFurther = value; }
  void SetFirstText(const RWCString& text) { fFirstText = text; }
  void SetSecondText(const RWCString& text) { fSecondText = text; }

 private:
  template <class In>
  void RestoreOwn(In& in);
  template <class Out>
  void SaveOwn(Out& out) const;

  RWCString fName;
  GSize16 fPaperSize;
  GSize16 fImageableSize;
  GPoint16 fOrigin;
  int32_t fOrientation = 0;
  uint16_t fXResolution = kDefaultResolution;
  uint16_t fYResolution = kDefaultResolution;
  uint16_t fFurther = 0;
  RWCString fFirstText;
  RWCString fSecondText;
  int16_t fPaperId = 0;
};

// The angle brought into 0 to 359 degrees (non-negative remainder).
int32_t NormalizeAngle(int32_t angle);

class GMediaPool : public GEnumAttribute {
  KV_DECLARE_PERSISTENT(GMediaPool)

 public:
  GMediaPool();
  explicit GMediaPool(const uint32_t* key);
  GMediaPool(const GMediaPool& other);  // shares the media
  ~GMediaPool() override;

  RWspace BinaryStoreSize() const override;  // + 4
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 1006, 764, 757, 753, 751

  // An iterator that stops only at media of exactly this orientation and
  // these resolutions whose paper width and height both lie in the closed
  // range from minimum to maximum. It must not outlive the pool.
  std::unique_ptr<GIterator> CreateSearchIterator(int32_t orientation, uint16_t xResolution,
                                                  uint16_t yResolution, GSize16 minimum,
                                                  GSize16 maximum);
  // The first medium in pool order with that paper id that the search over
  // the whole size range finds; it stays the pool's. Null when none.
  GMedia* FindMedium(int16_t paperId, int32_t orientation, uint16_t xResolution,
                     uint16_t yResolution);
  GMedia* FindMedium(int16_t paperId, int32_t orientation, uint16_t resolution);
};
