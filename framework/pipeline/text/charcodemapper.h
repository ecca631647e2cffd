// The translation of 16-bit character codes into the codes under which a
// device downloads their glyphs: codes below 256 and two reserved ranges
// pass unchanged, every other code gets a new code in order of first use.
// The rule for the next new code belongs to the derived class.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

class GCharCodeMapper {
 public:
  static constexpr uint16_t kFirstNewCode = 0x100;

  GCharCodeMapper() = default;
  GCharCodeMapper(const GCharCodeMapper&) = delete;
  GCharCodeMapper& operator=(const GCharCodeMapper&) = delete;
  virtual ~GCharCodeMapper();

  virtual uint16_t Map(uint16_t code);
  // Forgets every assignment; new codes start at 256 again.
  virtual void Reset();
  // Moves the next code on after an assignment.
  virtual void AdvanceCode() = 0;

  uint16_t GetNextCode() const { return fNextCode; }

 protected:
  uint16_t fNextCode = kFirstNewCode;

 private:
  using Page = std::array<uint16_t, 256>;
  std::unique_ptr<std::array<std::unique_ptr<Page>, 255>> fDirectory;
};
