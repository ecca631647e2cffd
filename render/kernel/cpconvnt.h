// Code pages of the renderer: the engine code-page converter, and the job
// name built at the start of every document.
#pragma once

#include <cstdint>
#include <string>

#include "framework/object/os/unicode.h"
#include "platform/rw/wstring.h"

class GOSFactory;

// The Windows code page of a driver code-page id; 0 for an id without one.
uint32_t CodePageOfId(uint16_t id);

// The engine's converter: the framework's code types are the driver's
// code-page ids.
class GCodePageConverterNT : public GCodePageConverterList {
 public:
  // The converter's own operations, in order.
  virtual uint16_t CharToWide(uint16_t code, uint16_t id);
  virtual int32_t AnsiToUnicode(const char* source, char16_t* target, int32_t count);
  virtual int32_t MultiByteToWide(const char* source, char16_t* target, uint16_t id, int32_t count);
  virtual uint16_t WideToMultiByteChar(char16_t character, uint16_t id);
  virtual int32_t WideToMultiByte(const char16_t* source, char* target, uint16_t id, int32_t count);

  // The framework's interface over them.
  uint16_t ToUnicode(uint16_t code, int codeType) override;
  int32_t BytesToUnicode(const char* bytes, uint16_t* out, int32_t length) override;
  int32_t UnicodeToBytes(const uint16_t* text, int32_t length, char* out,
                         int32_t capacity) override;
  uint16_t FromUnicode(uint16_t character, int codeType) override;
  int32_t IsLeadByte(uint8_t byte, int codeType) override;
};

// The job-name fields of a job state.
struct JobNameFields {
  RWWString documentName;
  uint16_t codePageId = 4;
  std::string narrowName;  // in the job's code page, at most 16 characters
  std::string utf8Name;
};

// Builds the job name from the document name (without its folders and an
// office application's "Microsoft <word> - " prefix), else the file
// description, else the local time; sets both names and answers the UTF-8
// one.
std::string MakeJobName(JobNameFields& job, const RWWString& fileDescription, GOSFactory& factory);

// UTF-16 to UTF-8 between [source, sourceEnd) and [target, targetEnd):
// 0 done, 2 target too small, 3 unpaired surrogate (strict only). The
// pointers advance past what was converted.
inline constexpr int kUtfDone = 0;
inline constexpr int kUtfTargetFull = 2;
inline constexpr int kUtfUnpaired = 3;
int ConvertUtf16ToUtf8(const char16_t** source, const char16_t* sourceEnd, uint8_t** target,
                       uint8_t* targetEnd, int lenient);
// The room the UTF-8 form takes at most: 1, 2 or 3 per unit (16 bits).
uint16_t Utf8Length(const char16_t* source, const char16_t* end);
