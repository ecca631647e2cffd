// The TrueType reader over the engine's view of a font's file, and the
// process-wide pool of those readers, one per face (family name, italic,
// weight) and file.
//
// Every operation takes the engine font of the current call: the reader
// keeps no engine pointer. The file's bytes are the engine's view
// (FONTOBJ_pvTrueTypeFontFile); a font whose consumer record names a
// collection offset has its table directory there, while its tables' offsets
// count from the start of the file. Every read is bounded by the view: a
// directory, table or 'loca' entry that reaches outside it is a missing
// table or glyph.
//
// GlyphOutlineRecord, the block GetGlyphOutline gives (little-endian 16-bit
// words; font units, y up):
//   header          em-height left-x right-x -top-y -bottom-y     (5 words)
//   contour header  length:u32 (header and records) 0:u32 start-x:16.16 start-y:16.16
//   line record     1 n, then n points of x:16.16 y:16.16
//   curve record    0x82 3, then two control points and the end point
// 16.16 values are written fraction word (0) first, then the integer word.
//
// Stored part of GTTFontFileNT after the reader's: version:u32 (1).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framework/pipeline/text/ttflpool.h"
#include "framework/pipeline/text/ttftfile.h"
#include "platform/ddi/winddi.h"

// The table with the tag in the directory of `available` bytes at
// `directory`: its length, with its offset in *offset; -1 and offset 0 when
// absent. The last record with the tag wins; records outside the bytes are
// not read.
int64_t FindTableInDirectory(const uint8_t* directory, uint64_t available, uint32_t tag,
                             uint32_t* offset);

class GTTFontFileNT : public GTTFontReader {
  KV_DECLARE_PERSISTENT(GTTFontFileNT)

 public:
  // Outlines larger than this are refused.
  static constexpr uint32_t kMaxOutlineBytes = 16u << 20;

  GTTFontFileNT();
  explicit GTTFontFileNT(uint32_t identity);
  GTTFontFileNT(const GTTFontFileNT& other);

  RWspace BinaryStoreSize() const override;  // the reader's + 4
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 862, 860, 751

  // The font source; `font` is the call's FONTOBJ*.
  uint32_t GetTableLength(void* font, uint32_t tag) override;
  // A view into the engine's file (not owned) when the table holds `length`
  // bytes: the length; else 0 (an empty owned block without a font).
  uint32_t GetTableData(void* font, uint32_t tag, std::unique_ptr<GTableData>* out,
                        uint32_t length) override;
  uint32_t ReadTableBytes(void* font, uint32_t tag, uint32_t offset, uint8_t* destination,
                          uint32_t length) override;
  int32_t IsCachingAllowed() override { return 0; }
  // Position and size from the font's metrics scaled to device pixels: 1;
  // both 0 and 0 without a font.
  int32_t GetUnderlineMetrics(void* font, int32_t value, int16_t* position, int16_t* size) override;
  int32_t GetStrikeoutMetrics(void* font, int32_t value, int16_t* position, int16_t* size) override;
  // The glyph's GlyphOutlineRecord from the engine's path (params: the
  // font's GFontDescription, for the em height): its byte count, 0 when the
  // glyph has no outline. With cacheFlag the block is kept as the glyph's
  // outline.
  uint32_t GetGlyphOutline(void* font, int32_t cacheFlag, uint16_t glyph,
                           std::unique_ptr<GTableData>* out, const void* params, uint16_t code,
                           int32_t value) override;
  // The bytes GetGlyphOutline needs, plus 64; 0 when there is no outline.
  uint32_t GetGlyphOutlineSize(void* font, uint16_t glyph, const void* params) override;
  // The glyph's 'glyf' bytes as a view into the engine's file.
  uint32_t GetGlyphData(void* font, int32_t cacheFlag, uint16_t glyph,
                        std::unique_ptr<GTableData>* out) override;
  uint32_t GetGlyphOffset(void* font, uint16_t glyph) override;

  // Integer part of (eM22 of the font's transform x units per em + 0.5).
  int32_t GetEmPixels(void* font);
  // (value x em + units - 1) / units, truncating; 0 for 0 units.
  static int16_t ScaleToDevice(int16_t value, int16_t em, uint16_t units);
  // Copies table bytes (tag 0: file bytes from the font's directory on):
  // the bytes copied, the table's length for length 0 and no destination,
  // -1 for an absent table or a range outside it.
  int32_t CopyFontBytes(void* font, uint32_t tag, uint32_t offset, uint8_t* destination,
                        uint32_t length);
  // The bytes' address in the engine's view and the usable length (the
  // given length when the table holds that many bytes from the offset,
  // else what it holds); -1 for an absent table.
  int32_t GetFontBytesAddress(void* font, uint32_t tag, uint32_t offset, const uint8_t** address,
                              uint32_t length);
  uint8_t GetIndexFormat() const { return fIndexFormat; }

 private:
  struct Located {
    const uint8_t* bytes = nullptr;  // the table's first byte
    uint32_t length = 0;
  };
  // The table's bytes inside the view; false when absent or outside.
  bool Locate(void* font, uint32_t tag, Located* out);
  bool GlyphRange(void* font, uint16_t glyph, uint32_t* start, uint32_t* end);
  template <class Sink>
  bool WalkOutline(void* font, uint16_t glyph, int16_t emHeight, Sink& sink);

  uint8_t fIndexFormat = 0xFF;  // 'head' offset 50: 0 short, 1 long; 255 unread
};

// The pool's entry: the reader of one face of one file.
class GTTFontPoolEntryNT : public GTTFontPoolEntry {
 public:
  GTTFontPoolEntryNT(GTTFontReader* reader, std::u16string face, int32_t italic, uint16_t weight,
                     const void* view, uint32_t size);
  // Same reader, and equal face, italic, weight and file.
  bool operator==(const GTTFontPoolEntryNT& other) const;
  // Whether the entry is for the engine font's face and file.
  bool Matches(FONTOBJ* font) const;

  const std::u16string& GetFace() const { return fFace; }
  int32_t GetItalic() const { return fItalic; }
  uint16_t GetWeight() const { return fWeight; }

 private:
  std::u16string fFace;
  int32_t fItalic;
  uint16_t fWeight;
  const void* fView;
  uint32_t fSize;
};

class GTTFontFilePoolNT : public GTTFontFilePool {
 public:
  // A new handle on the pooled reader of the font's face and file (made
  // and pooled when there is none); none without a font or file.
  std::unique_ptr<GTTFontFile> FindFontFile(FONTOBJ* font);
};

// The driver's pool: installs a GTTFontFilePoolNT when the process has no
// pool (or one that holds nothing); answers the process's pool.
GTTFontFilePool* CreateTTFontFilePoolNT();
