// Text conversion between the framework's narrow and wide strings, and the
// process-wide code-page converter.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/rw/cstring.h"
#include "platform/rw/wstring.h"

// Narrow to wide with the process's ANSI code page; answers 1.
int ToWideString(const RWCString& in, RWWString& out);
int ToWideString(const char* in, RWWString& out);
// Wide to narrow: plain ASCII when every character is ASCII, else the ANSI
// code page (characters it lacks become '?'); answers 1.
int ToNarrowString(const RWWString& in, RWCString& out);
int ToNarrowString(const char16_t* in, RWCString& out);
// Copies of a wide string.
int ToWideString(const RWWString& in, RWWString& out);
int ToWideString(const char16_t* in, RWWString& out);

// The ANSI code page of the process (an iconv name; "CP1252" by default).
void SetAnsiCodePage(const char* name);
const char* GetAnsiCodePage();

// Code types of the converter (also 4 to 9, 12, 14 and 15: the single-byte
// Windows code pages of the symbol-set numbers).
enum : int {
  kCodeSymbol = 3,
  kCodeUnicode = 16,
  kCodeShiftJis = 17,
  kCodeGb1 = 18,
  kCodeGb2 = 19,
  kCodeWansung1 = 20,
  kCodeWansung2 = 21,
  kCodeJohab = 22,
  kCodeBig5 = 23,
};

// The converter interface: five conversions, then the destructor.
class GCodePageConverterList {
 public:
  GCodePageConverterList();
  // The Unicode character of a code of a code type; 0 when it has none.
  virtual uint16_t ToUnicode(uint16_t code, int codeType) = 0;
  // Converts `length` bytes of ANSI text; answers the characters written.
  virtual int32_t BytesToUnicode(const char* bytes, uint16_t* out, int32_t length) = 0;
  // Converts `length` characters to ANSI bytes (at most `capacity`);
  // answers the bytes written.
  virtual int32_t UnicodeToBytes(const uint16_t* text, int32_t length, char* out,
                                 int32_t capacity) = 0;
  // The code of a Unicode character in a code type; 0 when it has none.
  virtual uint16_t FromUnicode(uint16_t character, int codeType) = 0;
  // Whether a byte begins a two-byte code of a code type.
  virtual int32_t IsLeadByte(uint8_t byte, int codeType) = 0;
  virtual ~GCodePageConverterList();

 protected:
  struct Entry {
    int fCodeType;
    void* fToUnicode;  // iconv descriptors, (void*)-1 when unavailable
    void* fFromUnicode;
  };
  // The entry of a code type, opened on first use.
  Entry* EntryFor(int codeType);
  std::vector<std::unique_ptr<Entry>> fEntries;
};

// The converter over the host's iconv tables.
class GIconvCodePageConverter : public GCodePageConverterList {
 public:
  uint16_t ToUnicode(uint16_t code, int codeType) override;
  int32_t BytesToUnicode(const char* bytes, uint16_t* out, int32_t length) override;
  int32_t UnicodeToBytes(const uint16_t* text, int32_t length, char* out,
                         int32_t capacity) override;
  uint16_t FromUnicode(uint16_t character, int codeType) override;
  int32_t IsLeadByte(uint8_t byte, int codeType) override;
};

// The process-wide converter, made on first use by the OS factory; null
// while the factory makes none.
GCodePageConverterList* GetCodePageConverter();
// Destroys the converter and its creation lock (the unit's exit step).
void DestroyCodePageConverter();
