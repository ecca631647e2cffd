// The uninstaller's string table. The trailing blanks belong to the texts.
#include "tools/scrub/scrubtexts.h"

namespace kvscrub {
namespace {

struct Texts {
  WORD fLanguage;
  const char16_t* fText[6];  // messages 2 to 7
};

const Texts kTable[] = {
    {1033,
     {u"This utility will attempt to remove all %s devices from your system. \nIt is "
      u"recommended that you disconnect the device and restart Windows before continuing. "
      u"\n\nDo you want to continue without rebooting? ",
      u"No changes are made to your system.",
      u"Successfully removed the device(s) ! \n\nThis system is ready for installation. ",
      u"You have chosen to restart your computer before running this utility again.\n If you "
      u"want to restart later, or close other programs first, click Cancel, and then restart "
      u"your computer manually.\n\n Do you want to restart now?",
      u"The devices could not be completely removed or no such devices are found. Please "
      u"restart your system and try again. ",
      u"File cannot be found."}},
};

}  // namespace

std::u16string ScrubText(int id, WORD language) {
  if (id < kMsgConfirm || id > kMsgNoScript) return std::u16string();
  const Texts* english = nullptr;
  const Texts* primary = nullptr;
  for (const Texts& t : kTable) {
    if (t.fLanguage == language) return t.fText[id - kMsgConfirm];
    if ((t.fLanguage & 0x3FF) == (language & 0x3FF) && !primary) primary = &t;
    if (t.fLanguage == 1033) english = &t;
  }
  return (primary ? primary : english)->fText[id - kMsgConfirm];
}

}  // namespace kvscrub
