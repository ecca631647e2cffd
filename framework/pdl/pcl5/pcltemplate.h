// The PCL command-template expander: every PCL 5 and KV-GL/2 command with
// variable values is written from a NUL-terminated template.
//
// Template grammar (what the expander reads):
//   template   := item* NUL
//   item       := '#' hex hex                     one byte
//               | '%%' | '%0'                     '%' and a 0 byte
//               | '%f' expression '%' format      a computed value
//               | '%i' expression '%' format      a conditional's test
//               | '%e' | '%E'                     else and end of a conditional
//               | '%' operand '%' letter width    a direct value
//               | any other byte                  copied as it stands
//   expression := postfix over 'A'-'H', literals, + - * / < = > ! i
//   format     := 's' | letter width
// Letters: A decimal, F fixed point, G polyline-encoded (PE), I bytes most
// significant first, any other bytes least significant first.
#pragma once

#include <cstddef>
#include <cstdint>

struct XLStream;

class GPclTemplateExpander {
 public:
  static constexpr uint32_t kStackSize = 100;

  // Clears the template, the arguments and the stack.
  void Reset();

  // Expands the template into the output buffer; answers the length of the
  // command it describes (bytes a failed stream dropped count too).
  uint32_t ExpandToStream();
  // Expands into the array from its first byte; bytes past the capacity are
  // dropped (and counted) and mark the expander failed.
  uint32_t ExpandToBuffer(uint8_t* destination, uint32_t capacity);

  // Whether a text is a well-formed template that stays in PCL: hex pairs,
  // closed directives and conditionals, literal lengths, known formats and
  // widths, a stack that never runs dry or past its size, and no universal
  // exit to the job language.
  static bool Check(const char* text);

  // Set when an expansion did not fit its array or the stack ran over;
  // cleared by TakeFailure.
  bool HasFailed() const { return fFailed; }
  bool TakeFailure() {
    bool failed = fFailed;
    fFailed = false;
    return failed;
  }

  const char* templateText = nullptr;
  XLStream* output = nullptr;
  uint32_t length = 0;
  int32_t toOutputBuffer = 0;
  int32_t A = 0, B = 0, C = 0, D = 0, E = 0, F = 0, G = 0, H = 0;

 private:
  void Expand();
  // Reads the postfix expression at p up to its closing '%'; answers the
  // position behind the format, or null when the template ended first.
  const char* EvaluateExpression(const char* p, int32_t* test);
  const char* WriteDirectValue(const char* p);
  void FormatValue(char letter, char width, double value, int32_t integer);
  // Skips to behind the '%' + letter pair of the same depth, or to the end.
  static const char* SkipTo(const char* p, char letter);
  static uint8_t HexDigit(char c);
  void PutByte(uint8_t byte);
  void PutText(const char* text, size_t n);
  void Push(float v);
  float Pop();
  int32_t Argument(char letter) const;

  uint8_t* fDestination = nullptr;
  uint32_t fCapacity = 0;
  float valueStack[kStackSize] = {};
  uint32_t stackDepth = 0;
  bool fFailed = false;
};

// The value's integer part, truncated toward zero; NaN gives 0 and values
// out of range saturate.
int32_t PclTruncate(double value);
