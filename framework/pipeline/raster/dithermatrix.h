// The threshold matrix of ordered dithering and its search in a list.
//
// Stored form after the root part:
//   version:u32 (3) columns:i16 rows:i16 thresholds:u8[rows*columns]
//   x-resolution:u16 flag:i32 y-resolution:u16 key-byte-1:i16 key-byte-2:i16
//   key-word:i16
// Older versions stop early: 0 after the version, 1 after the x resolution
// (y resolution := x resolution), 2 after the flag. Later versions read as 3.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/object/persist/countptr.h"
#include "framework/object/persist/persist.h"

class GDitherMatrix : public MPersistentObject {
  KV_DECLARE_PERSISTENT(GDitherMatrix)

 public:
  GDitherMatrix() = default;
  // Columns and rows are taken as bytes; the thresholds (rows x columns,
  // row by row) are copied; y resolution := x resolution.
  GDitherMatrix(uint16_t columns, uint16_t rows, const uint8_t* thresholds, uint16_t xResolution,
                const uint32_t* key);
  GDitherMatrix(uint16_t columns, uint16_t rows, const uint8_t* thresholds, uint16_t xResolution,
                uint16_t yResolution, uint8_t keyByte1, uint8_t keyByte2, int16_t keyWord,
                const uint32_t* key);
  // A fresh root part (key 0, new instance number), every field copied.
  GDitherMatrix(const GDitherMatrix& other);
  // Every field but the root part.
  GDitherMatrix& operator=(const GDitherMatrix& other);

  bool IsKindOf(RWClassID id) const override;
  bool IsEqualTo(const MPersistentObject* other) const override;
  RWspace BinaryStoreSize() const override;
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  static uint32_t ClassVersion() { return 3; }

  // 0 outside the matrix.
  uint8_t GetThreshold(uint32_t row, uint32_t column) const;
  // Ignored outside the matrix.
  void SetThreshold(uint32_t row, uint32_t column, uint8_t value);
  // Positions the cursor at (row, start column) for NextThreshold.
  void SetRowPosition(uint8_t startColumn, uint8_t row);
  // The threshold at the cursor; the cursor then moves right, wrapping to
  // the row's start after the last column.
  uint8_t NextThreshold();
  // Writes the row's columns bytes starting at start column, wrapping.
  void CopyRotatedRow(uint8_t* destination, uint8_t startColumn, uint8_t row);
  // Copies a x b bytes from the start of the thresholds; answers a x b.
  uint32_t CopyThresholds(uint8_t* destination, uint8_t a, uint8_t b) const;

  uint8_t GetColumns() const { return uint8_t(fColumns); }
  uint8_t GetRows() const { return uint8_t(fRows); }
  uint16_t GetXResolution() const { return fXResolution; }
  uint16_t GetYResolution() const { return fYResolution; }
  uint8_t GetKeyByte1() const { return uint8_t(fKeyByte1); }
  uint8_t GetKeyByte2() const { return uint8_t(fKeyByte2); }
  int16_t GetKeyWord() const { return fKeyWord; }
  void SetFlag(int32_t flag) { fFlag = flag; }
  int32_t GetFlag() const { return fFlag; }
  bool HasThresholds() const { return !fThresholds.empty(); }

 private:
  template <class In>
  void Restore(In& in);
  template <class Out>
  void Save(Out& out) const;

  uint16_t fColumns = 0;
  uint16_t fRows = 0;
  std::vector<uint8_t> fThresholds;  // empty: none
  uint16_t fXResolution = 0;
  uint16_t fYResolution = 0;
  int16_t fKeyByte1 = 0;
  int16_t fKeyByte2 = 0;
  int16_t fKeyWord = 0;
  int32_t fFlag = 0;
  // Iteration state; neither stored nor copied.
  uint8_t fLastColumn = 0;
  uint8_t fCurrentColumn = 0;
  uint32_t fRowStart = 0;
  uint32_t fCursor = 0;
};

// The first matrix after start index (so -1 starts at 0) whose resolutions
// equal those asked for and whose key bytes match (equal, or 0 on either
// side); the exact search wants key word -1, the other an equal key word
// (or 0 on either side). None when no entry matches. Holds no reference.
GDitherMatrix* FindDitherMatrix(uint16_t xResolution, uint16_t yResolution, uint8_t keyByte1,
                                uint8_t keyByte2, int16_t keyWord, const GCountedPtrVector& list,
                                uint32_t startIndex, int32_t exact);
