// The characters of a text graphic and their per-character advances.
//
// Stored parts, each after the root part:
//   GTextString      version:u32 (1) length:u16 char-size:i32 encoding:i32
//                    codes (length x u8 for size 1, length x u16 for size 2,
//                    nothing for another size)
//   GTextEscapements version:u32 (1) count:u16 x-present:i32 [count x i16]
//                    y-present:i32 [count x i16]
// Another version leaves the class's fields as they were.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/object/persist/persist.h"

class GCharCodeMapper;
class GCodePageConverterList;

// Values of 1 or 2 bytes that may view storage of someone else until they
// are first changed.
class GValueArray {
 public:
  GValueArray() = default;
  // A view of count values that stay the caller's.
  GValueArray(const void* data, uint32_t count, uint32_t elementSize);
  // Takes storage made with new uint8_t[count * elementSize].
  GValueArray(std::unique_ptr<uint8_t[]> buffer, uint32_t count, uint32_t elementSize);
  GValueArray(const GValueArray&) = delete;
  GValueArray& operator=(const GValueArray&) = delete;

  // count zeros of their own; the array is empty when memory runs out.
  static std::unique_ptr<GValueArray> Zeros(uint32_t count, uint32_t elementSize);
  // An owning copy.
  std::unique_ptr<GValueArray> Clone() const;

  int32_t Owns() const { return fBuffer != nullptr; }
  const void* Data() const { return fData; }
  const uint8_t* Bytes() const { return fData; }
  const uint16_t* Data16() const { return reinterpret_cast<const uint16_t*>(fData); }
  const int16_t* DataSigned16() const { return reinterpret_cast<const int16_t*>(fData); }
  uint32_t Count() const { return fCount; }
  uint32_t ElementSize() const { return fElementSize; }
  // The value at i (zero-extended); 0 beyond the end.
  uint16_t At(uint32_t i) const;
  // Copies viewed values into storage of the array's own; 0 when memory
  // runs out (the array keeps its view).
  int32_t MakeOwned();
  // Makes the array its own and stores the value when i is below the count.
  void SetAt(uint32_t i, uint16_t value);

 private:
  std::unique_ptr<uint8_t[]> fBuffer;
  const uint8_t* fData = nullptr;
  uint32_t fCount = 0;
  uint32_t fElementSize = 1;
};

class GTextString : public MPersistentObject {
  KV_DECLARE_PERSISTENT(GTextString)

 public:
  // Encodings of character codes.
  static constexpr int32_t kUntranslated = 1;
  static constexpr int32_t kDeviceCodes = 2;
  static constexpr int32_t kSymbol = 3;
  static constexpr int32_t kWindowsLatin1 = 4;
  static constexpr int32_t kUnicode = 16;

  GTextString();
  // Takes the array.
  GTextString(std::unique_ptr<GValueArray> chars, uint16_t length, int32_t charSize,
              int32_t encoding);
  // Its own copy of the codes.
  GTextString(const GTextString& other);
  // The source converted to the target encoding; 16-bit codes go through
  // the map for device codes, and code pages through the converter (the
  // process-wide one in the first form).
  GTextString(const GTextString& source, int32_t target, GCharCodeMapper* map);
  GTextString(const GTextString& source, int32_t target, GCharCodeMapper* map,
              GCodePageConverterList* converter);
  ~GTextString() override;

  RWspace BinaryStoreSize() const override;
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 802, 751
  bool IsEqualTo(const MPersistentObject* other) const override;

  // Copies viewed codes into storage of the string's own; 0 when memory
  // runs out.
  virtual int32_t MakeOwned();

  uint16_t GetLength() const { return fLength; }
  int32_t GetCharSize() const { return fCharSize; }
  int32_t GetEncoding() const { return fEncoding; }
  // The codes, or none when there are none.
  const void* GetChars() const;
  // The code at i, zero-extended; 0 for another character size or beyond
  // the codes.
  uint16_t CharAt(uint32_t i) const;

  static int32_t IsSingleByteEncoding(int32_t encoding);

 private:
  template <class In>
  void Restore(In& in);
  template <class Out>
  void Save(Out& out) const;

  std::unique_ptr<GValueArray> fChars;
  uint16_t fLength = 0;
  int32_t fCharSize = 0;
  int32_t fEncoding = 0;
};

class GTextEscapements : public MPersistentObject {
  KV_DECLARE_PERSISTENT(GTextEscapements)

 public:
  GTextEscapements();
  // Takes both arrays (signed 16-bit values; either may be absent).
  GTextEscapements(std::unique_ptr<GValueArray> x, std::unique_ptr<GValueArray> y, uint16_t count);
  // Splits the advances along the escapement angle (degrees).
  GTextEscapements(float angle, std::unique_ptr<GValueArray> advances);
  GTextEscapements(const GTextEscapements& other);
  ~GTextEscapements() override;

  RWspace BinaryStoreSize() const override;
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 803, 751
  bool IsEqualTo(const MPersistentObject* other) const override;

  // The advance at i; 0 when the array is absent or shorter.
  int16_t GetX(uint32_t i) const { return Value(fX.get(), i); }
  int16_t GetY(uint32_t i) const { return Value(fY.get(), i); }
  void SetX(uint32_t i, int16_t value) { Store(fX, i, value); }
  void SetY(uint32_t i, int16_t value) { Store(fY, i, value); }
  // The values, or none when the array is absent or empty.
  const int16_t* GetXArray() const { return Values(fX.get()); }
  const int16_t* GetYArray() const { return Values(fY.get()); }
  uint16_t GetCount() const { return fCount; }
  // Copies viewed advances into arrays of their own; 0 when memory runs out.
  int32_t MakeOwned();

 private:
  static int16_t Value(const GValueArray* a, uint32_t i);
  static const int16_t* Values(const GValueArray* a);
  void Store(std::unique_ptr<GValueArray>& a, uint32_t i, int16_t value);
  template <class In>
  void Restore(In& in);
  template <class Out>
  void Save(Out& out) const;

  std::unique_ptr<GValueArray> fX;
  std::unique_ptr<GValueArray> fY;
  uint16_t fCount = 0;
};
