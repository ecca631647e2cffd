// Unique file names from a template.
#include "driverui/os/uniquename.h"

#include "framework/object/os/gosfactory.h"

namespace {
// Bounds the search, so a folder where each tried name is taken ends in an empty result.
constexpr int kNameAttempts = 10000;
bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }
}  // namespace

RWWString MakeUniqueName(GOSFactory& factory, const RWWString& folder, const RWWString& name,
                         int create, GNameClaim claim) {
  std::u16string base = folder.str();
  std::u16string pattern = name.isNull() ? factory.GetNameTemplate().str() : name.str();
  if (pattern.size() > 259) pattern.resize(259);
  // An empty folder gets no separator, so the candidate is then the bare name.
  if (!base.empty() && !IsSeparator(base.back())) base += factory.GetPathSeparator();
  factory.SeedRandom();
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::u16string candidate = base;
    for (char16_t c : pattern) {
      if (c != u'&') {
        candidate += c;
        continue;
      }
      // Values 0 to 9 give digits and 10 to 35 give letters: 7 becomes '7', 10 becomes 'A' and 35
      // becomes 'Z'.
      int r = factory.Random() % 36;
      candidate += static_cast<char16_t>(r < 10 ? u'0' + r : u'A' + (r - 10));
    }
    if (!create) {
      if (!factory.FileExists(RWWString(candidate))) return RWWString(candidate);
      continue;
    }
    // Created exclusively: a name taken between a test and a creation is
    // never handed out twice.
    int claimed = claim(candidate);
    if (claimed > 0) return RWWString(candidate);
    // Another name would not help when the folder cannot hold the file, so the search ends early.
    if (claimed < 0) break;
  }
  return RWWString();
}
