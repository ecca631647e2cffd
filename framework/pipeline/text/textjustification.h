// The justification stepper: spreads extra spacing over the characters of a
// text run in whole device units, a remainder one unit at a time.
#pragma once

#include <cstdint>

// One distribution: the units every step gives at least, and an error term
// that adds one more unit whenever it falls to 0 or below.
struct GJustificationRecord {
  int16_t base = 0;
  int16_t error = 1;
  int16_t remainder = 0;
  int16_t count = 0;  // steps still to give; 0: spent
  int16_t divisor = 0;
};

class GTextJustification {
 public:
  GTextJustification() = default;
  // With a constant character extra, the character record gives its base at
  // every step and never runs out.
  GTextJustification(const GJustificationRecord& character, const GJustificationRecord& breaks,
                     int32_t constantCharacterExtra, int32_t breaksAddCharacterExtra);
  virtual ~GTextJustification();

  // The units to add to a character that is not a break.
  virtual int16_t CharacterExtra();
  // The units to add to a break character.
  virtual int16_t BreakExtra();
  // One step of the record.
  virtual int16_t Step(GJustificationRecord& record);

  bool IsActive() const;

  const GJustificationRecord& GetCharacterRecord() const { return fCharacter; }
  const GJustificationRecord& GetBreakRecord() const { return fBreak; }

 private:
  GJustificationRecord fBreak;
  GJustificationRecord fCharacter;
  int32_t fConstantCharacterExtra = 1;
  int32_t fBreaksAddCharacterExtra = 1;
};
