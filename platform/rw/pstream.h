// The portable (text) virtual stream kind. Grammar of what the writer emits:
//   number    := ['-'] digit+ LF          (every integer; floats in %.9g or
//                                           %.17g form, likewise LF-ended)
//   char      := printable non-space byte other than '"' '\' '{' '}'
//              | '\b' | '\t' | '\n' | '\f' | '\r' | '\"' | '\\'
//              | '\[' (for '{') | '\]' (for '}') | '\x' hex hex (any other)
//   string    := number(length) '"' char* '"'
// A line feed is inserted before any character, escape or quote that would
// take the current line past 80 columns. Readers skip line feeds that stand
// before a character or a number. bool is written as a number (0 or 1) and
// char16_t as its number.
#pragma once

#include "platform/rw/streamio.h"
#include "platform/rw/vstream.h"

class RWpistream : public RWvistream {
 public:
  explicit RWpistream(std::istream& in);
  RWpistream(const void* data, size_t size);  // the block must outlive the stream
  ~RWpistream() override;

  int get() override;
  RWvistream& get(char& c) override;
  RWvistream& get(signed char& c) override;
  RWvistream& get(unsigned char& c) override;
  RWvistream& get(bool& b) override;
  RWvistream& get(int16_t& v) override;
  RWvistream& get(uint16_t& v) override;
  RWvistream& get(int32_t& v) override;
  RWvistream& get(uint32_t& v) override;
  RWvistream& get(int64_t& v) override;
  RWvistream& get(uint64_t& v) override;
  RWvistream& get(float& v) override;
  RWvistream& get(double& v) override;
  RWvistream& get(char16_t& v) override;
  RWvistream& get(char* block, size_t n) override;
  RWvistream& getString(std::string& out) override;

 private:
  int GetChar();  // one (unescaped) character, -1 on failure
  bool GetSigned(int64_t& v, int64_t lo, int64_t hi);
  bool GetUnsignedNumber(uint64_t& v, uint64_t hi);
  bool GetReal(double& v);
  bool GetToken(std::string& token);
  RWByteInput fIn;
};

class RWpostream : public RWvostream {
 public:
  explicit RWpostream(std::ostream& out);
  RWpostream();  // growable memory buffer, read back with Bytes()
  ~RWpostream() override;

  const std::string& Bytes() const { return fOut.Bytes(); }

  RWvostream& put(char c) override;
  RWvostream& put(signed char c) override;
  RWvostream& put(unsigned char c) override;
  RWvostream& put(bool b) override;
  RWvostream& put(int16_t v) override;
  RWvostream& put(uint16_t v) override;
  RWvostream& put(int32_t v) override;
  RWvostream& put(uint32_t v) override;
  RWvostream& put(int64_t v) override;
  RWvostream& put(uint64_t v) override;
  RWvostream& put(float v) override;
  RWvostream& put(double v) override;
  RWvostream& put(char16_t v) override;
  RWvostream& put(const char* block, size_t n) override;
  RWvostream& putString(const char* s, size_t n) override;
  RWvostream& flush() override;

  static constexpr int kMaxColumns = 80;

 private:
  void PutChar(unsigned char c);             // one character, escaped
  void PutText(const char* text, size_t n);  // text kept on one line
  void PutNumber(const char* digits);        // digits then LF
  RWByteOutput fOut;
  int fColumn = 0;
};
