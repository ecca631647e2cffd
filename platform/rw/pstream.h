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

  KV_DECLARE_VISTREAM_GETS;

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

  KV_DECLARE_VOSTREAM_PUTS;

  static constexpr int kMaxColumns = 80;

 private:
  void PutChar(unsigned char c);             // one character, escaped
  void PutText(const char* text, size_t n);  // text kept on one line
  void PutNumber(const char* digits);        // digits then LF
  RWByteOutput fOut;
  int fColumn = 0;
};
