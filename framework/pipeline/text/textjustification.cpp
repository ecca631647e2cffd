// The justification stepper.
#include "framework/pipeline/text/textjustification.h"

GTextJustification::GTextJustification(const GJustificationRecord& character,
                                       const GJustificationRecord& breaks,
                                       int32_t constantCharacterExtra,
                                       int32_t breaksAddCharacterExtra)
    : fBreak(breaks),
      fCharacter(character),
      fConstantCharacterExtra(constantCharacterExtra),
      fBreaksAddCharacterExtra(breaksAddCharacterExtra) {
  // With remainder 0 the error stays at 1, so Step gives exactly the base. The count of 1 keeps
  // the record from being spent.
  if (fConstantCharacterExtra) {
    fCharacter.error = 1;
    fCharacter.count = 1;
    fCharacter.divisor = 1;
    fCharacter.remainder = 0;
  }
}

GTextJustification::~GTextJustification() = default;

// With base 2, error 3, remainder 1, count 3 and divisor 3 the error runs 2, 1, 0. The third step
// therefore gives 3 units and resets the error to 3.
int16_t GTextJustification::Step(GJustificationRecord& record) {
  if (record.count == 0) return 0;
  int32_t units = record.base;
  record.error = static_cast<int16_t>(record.error - record.remainder);
  if (record.error <= 0) {
    ++units;
    record.error = static_cast<int16_t>(record.error + record.divisor);
  }
  --record.count;
  return static_cast<int16_t>(units);
}

int16_t GTextJustification::CharacterExtra() {
  int16_t units = Step(fCharacter);
  // Gives back the count that Step has just used up.
  if (fConstantCharacterExtra) ++fCharacter.count;
  return units;
}

int16_t GTextJustification::BreakExtra() {
  // This also advances the character record, so a break uses up one of its steps.
  int32_t units = fBreaksAddCharacterExtra == 1 ? CharacterExtra() : 0;
  units += Step(fBreak);
  return static_cast<int16_t>(units);
}

// A record with steps left but neither base nor remainder counts as inactive.
bool GTextJustification::IsActive() const {
  auto live = [](const GJustificationRecord& r) {
    return r.count != 0 && (r.base != 0 || r.remainder != 0);
  };
  return live(fCharacter) || live(fBreak);
}
