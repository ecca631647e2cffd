// The constraint rules, a rule per row: the settings before, the user's
// act, the boxes the user answers, and the settings and control states
// (composite 283: 0 shown, 1 disabled, 2 hidden, with the message after
// each state) the rules leave.
#include "driverui/pages/catalogrules.h"

#include <gtest/gtest.h>

#include "driverui/pages/formtotray.h"
#include "driverui/pages/testdata/rulesheet.h"
#include "framework/object/paper/paperhandlingdevice.h"
#include "framework/object/paper/tray.h"
#include "framework/object/persist/countptr.h"
#include "framework/pdl/pcl5/pcl5e.h"

using namespace rulestest;

namespace {

using Maker = GConstraintRule* (*)(GUIContext*);
// Turns a rule class into a plain function that fits Maker, so a table row can name its rule at
// compile time. It suits any rule class that can be built from the context alone. The new object
// is returned unregistered; Run hands it to the context.
template <class Rule>
GConstraintRule* One(GUIContext* context) {
  return new Rule(context);
}
// The whole catalogue in its order, the pages-per-sheet rule first.
GConstraintRule* Catalogue(GUIContext* context) {
  context->AddRule(new GPagesPerSheetRule(context, nullptr));
  // The null second argument gives the catalogue for any device. TheInstallerRegistersTheCatalogue
  // below counts 19 rules for null and 20 for a PCL 5e device, the extra one being the raster
  // modes' rule, so no catalogue row can rely on that rule.
  InstallConstraintRules(context, nullptr);
  // Null tells Run that the rules are already in the context, so it must not add one itself.
  return nullptr;
}

// One row, filled by position, so the order of the fields is part of every table. The last two
// have defaults and may be left off. A row that needs only lockWord must still write an empty
// locked list before it: a tail of {}, {}, 8 means no boxes, nothing locked and a lock word of 8.
struct Case {
  const char* name;
  Maker make;
  // Put into the sheet before the rule exists, so the rule finds these values as stored settings
  // and not as something the user changed.
  std::vector<Setting> before;
  // Passed to the sheet in one call after the rules are registered. An empty list still makes that
  // call, which is how rows check the states that stored settings alone lead to.
  std::vector<Setting> act;
  // One entry for each box that offers OK and Cancel. A box that only informs takes no answer:
  // tray 1 chosen for a non-plain type expects "#5105" with this list empty.
  std::vector<int> answers;
  std::vector<Setting> after;   // settings
  // A control's state and its message are separate keys, often neighbours such as 0x4000002B and
  // 0x4000002C. That is no rule to compute from: state 0x400000C9 goes with message 0x400000CB,
  // and state 0x400000F6 with message 0x400000F5.
  std::vector<Setting> states;  // composite 283
  // The complete log in order, each entry a message number and, where there was a choice, the
  // answer, as in "#5101 cancel". It is compared as a whole, so an empty list asserts that no box
  // came up.
  std::vector<std::string> boxes;
  // Setting keys to lock, such as 253 for both sides. With a lock in the way the rows expect a
  // different box without a choice: 5202 in place of 5101 for a transparency, for example.
  std::vector<int16_t> locked = {};
  uint32_t lockWord = 0;
};

// Compares only the settings listed, so a value the row does not name can change unnoticed. The
// checks are EXPECT and not ASSERT, so one run reports every mismatch of a row. The form-to-tray
// test uses it too.
void ExpectSettings(RuleSheet& sheet, const std::vector<Setting>& settings) {
  for (const Setting& s : settings) {
    // A text pointer selects the comparison by string, and the number is then ignored; that is why
    // media types are written with a 0 in the middle, as in {261, 0, "Plain"}.
    if (s.text)
      EXPECT_EQ(s.text, sheet.Text(s.key)) << "setting " << s.key;
    else
      EXPECT_EQ(s.value, sheet.Int(s.key)) << "setting " << s.key;
  }
}

// Runs tables of cases, one fresh sheet for each row. The steps in Run depend on their order:
// stored settings first, then the rules, then the queued answers, and only then the act that sets
// the rules going.
class RuleTableTest : public RulesTest {
 protected:
  void Run(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // The message boxes' log and answers live outside the sheet, so a new sheet does not clear
      // them. Without this, boxes from an earlier row would turn up in the comparison at the end
      // of the loop.
      kvwin::ResetMessageBoxes();
      RuleSheet sheet;
      sheet.fRecord.lockWord = c.lockWord;
      if (!c.locked.empty()) sheet.Lock(c.locked);
      for (const Setting& s : c.before) sheet.Put(s);
      // A null result means the maker registered the rules itself, as Catalogue does. The test
      // keeps no pointer to the rule and does not delete it.
      if (GConstraintRule* rule = c.make(sheet.Context())) sheet.Context()->AddRule(rule);
      // The answers have to be waiting before Act, because the boxes come up while the rules run
      // inside that call.
      for (int answer : c.answers) kvwin::QueueMessageBoxAnswer(answer);
      sheet.Act(c.act);
      ExpectSettings(sheet, c.after);
      // The key is printed in hexadecimal so that a failure can be matched with the 0x4000....
      // keys in the tables.
      for (const Setting& s : c.states)
        EXPECT_EQ(s.value, sheet.State(s.key)) << std::hex << "state 0x" << s.key;
      EXPECT_EQ(c.boxes, Boxes());
    }
  }
};

// Short names for the Win32 button codes, so the answers column stays readable in the tables.
constexpr int OK = IDOK, CANCEL = IDCANCEL;

// clang-format off
TEST_F(RuleTableTest, LayoutAndPermissionRules) {
  // Several rows set two conflicts at once to fix which message wins. For scaling, 2 pages per
  // sheet with a booklet gives 5109, a booklet with print-on gives 5115, and print-on alone gives
  // 5135. For print-on the order is 5109, 5115, then 5108 for a scale of 150. Changing the order
  // of the checks in a rule breaks these rows even if the disabled state stays right.
  Run({
      // % of Normal Size: the first conflict names the message.
      {"scale, 2 pages per sheet", One<GScaleRule>, {{266, 2}, {279, 1}}, {}, {}, {},
       {{0x4000002B, 1}, {0x4000002C, 5109}}, {}},
      {"scale, booklet", One<GScaleRule>, {{279, 1}, {270, 1}}, {}, {}, {},
       {{0x4000002B, 1}, {0x4000002C, 5115}}, {}},
      {"scale, print-on", One<GScaleRule>, {{270, 1}}, {}, {}, {},
       {{0x4000002B, 1}, {0x4000002C, 5135}}, {}},
      {"scale, a missing 266 reads as 1", One<GScaleRule>, {{266, kAbsent}, {270, 2}}, {}, {}, {},
       {{0x4000002B, 0}, {0x4000002C, 0}}, {}},
      {"scale, the conflict resolved", One<GScaleRule>, {{266, 2}}, {{266, 1}}, {}, {},
       {{0x4000002B, 0}}, {}},
      // Print Document On.
      {"print-on, pages per sheet", One<GFitToPageRule>, {{266, 4}, {269, 150}}, {}, {}, {},
       {{0x40000031, 1}, {0x40000032, 5109}}, {}},
      {"print-on, booklet", One<GFitToPageRule>, {{279, 2}, {269, 150}}, {}, {}, {},
       {{0x40000031, 1}, {0x40000032, 5115}}, {}},
      {"print-on, scale", One<GFitToPageRule>, {{269, 150}}, {}, {}, {},
       {{0x40000031, 1}, {0x40000032, 5108}}, {}},
      {"print-on, a missing 269 reads as 100", One<GFitToPageRule>, {{269, kAbsent}}, {}, {}, {},
       {{0x40000031, 0}}, {}},
      {"print-on, 11x17 past the limits with scaling from large paper", One<GFitToPageRule>,
       {{915, 1}, {260, 21}}, {}, {}, {}, {{0x40000031, 1}, {0x40000032, 11013}}, {}},
      {"print-on, 11x17 without scaling from large paper", One<GFitToPageRule>, {{260, 21}}, {},
       {}, {}, {{0x40000031, 0}}, {}},
      {"print-on, Letter within the limits", One<GFitToPageRule>, {{915, 1}}, {}, {}, {},
       {{0x40000031, 0}}, {}},
      // TrueType as bitmaps against the page sent as raster.
      {"page as raster", One<GTrueTypeBitmapsRule>, {{293, 1}, {220, 1}}, {{255, 3}}, {},
       {{293, 0}, {220, 0}}, {{0x4000004C, 1}, {0x4000004D, 5153}}, {}},
      {"graphics as raster", One<GTrueTypeBitmapsRule>, {{293, 1}, {220, 1}}, {{255, 2}}, {},
       {{293, 1}, {220, 1}}, {{0x4000004C, 0}}, {}},
      // The back cover against a booklet, on the back cover's tab only.
      {"back cover tab, booklet", One<GBackCoverBookletRule>, {{0x40000054, 2}, {279, 1}}, {}, {},
       {}, {{0x400000A9, 1}, {0x400000AA, 5165}}, {}},
      {"other pages tab, booklet", One<GBackCoverBookletRule>, {{0x40000054, 1}, {279, 1}}, {},
       {}, {}, {{0x400000A9, 0}}, {}},
      // Ordered printing follows two-sided printing on a two-sided unit.
      {"ordered, both sides", One<GOrderedPrintingRule>, {{308, 1}}, {{253, 1}}, {}, {{710, 1}},
       {{0x400000E5, 1}, {0x400000E6, 5408}}, {}},
      {"ordered, both sides off", One<GOrderedPrintingRule>, {{308, 1}, {253, 1}, {710, 1}},
       {{253, 0}}, {}, {{710, 0}}, {{0x400000E5, 0}}, {}},
      {"ordered, no unit", One<GOrderedPrintingRule>, {{253, 1}, {710, 1}}, {{901, 1}}, {},
       {{710, 1}}, {{0x400000E5, 0}}, {}},
      // The right to save system settings.
      {"system settings, locked", One<GSystemSettingsRule>, {}, {}, {}, {},
       {{0x40000049, 1}, {0x4000004A, 5137}, {0x400000DE, 1}, {0x400000DF, 5137}}, {}, {}, 1},
      {"system settings, free", One<GSystemSettingsRule>, {}, {}, {}, {},
       {{0x40000049, 0}, {0x400000DE, 0}}, {}},
      // Watermark Details needs the state the system-settings rule keeps.
      {"local watermarks without the edit buttons' state", One<GLocalWatermarkRule>, {}, {}, {},
       {}, {{0x400000E2, 0}}, {}, {}, 8},
      {"local watermarks, locked", Catalogue, {}, {}, {}, {},
       {{0x400000E2, 1}, {0x400000E3, 5168}}, {}, {}, 1},
      {"local watermarks, bit 3", Catalogue, {}, {}, {}, {},
       {{0x40000049, 0}, {0x400000E2, 1}, {0x400000E3, 5168}}, {}, {}, 8},
      {"local watermarks, pool choice 1", Catalogue, {{1126, 1}}, {}, {}, {},
       {{0x400000E2, 0}}, {}, {}, 1},
      // The automatic configuration's status.
      {"configured from the printer", One<GAutoConfigStatusRule>, {{313, 2}}, {}, {}, {},
       {{0x4000003D, 0}, {0x4000003E, 5136}, {0x40000040, 0}}, {}},
      {"no bidirectional link", One<GAutoConfigStatusRule>, {{313, 0}}, {}, {}, {},
       {{0x4000003D, 0}, {0x40000040, 1}, {0x40000041, 5144}}, {}},
      {"configured by the user", One<GAutoConfigStatusRule>, {{313, 1}}, {}, {}, {},
       {{0x4000003D, 0}, {0x4000003E, 0}, {0x40000040, 0}}, {}},
      // The optional paper source's trays reach the source list's copy.
      {"optional sources", One<GOptionalSourcesRule>, {{274, 3}}, {{315, 0, "K5110A"}}, {},
       {{318, 3}}, {}, {}},
  });
}

TEST_F(RuleTableTest, PrintOnSizeTip) {
  // The tip depends on the chosen size 260 differing from the print-on size 272 while print-on
  // (270) is set. Size 260 reads 1 when a row does not set it, so 272 at 1 gives state 0. In the
  // last row 272 is 6 and the sizes do differ, but the other pages' tab is open and the state is
  // still 0. Form 0x4001 also moves 272 from 1 to 22, though only with print-on set: the row
  // without it keeps 272 at 6.
  Run({
      {"a 420 by 594 mm form prints on paper 22", One<GPrintOnSizeTipRule>, {{270, 1}, {272, 1}},
       {{260, 0x4001}}, {}, {{272, 22}}, {{0x40000046, 1}, {0x40000047, 5301}}, {}},
      {"another form keeps its print-on size", One<GPrintOnSizeTipRule>, {{270, 1}, {272, 1}},
       {{260, 0x4002}}, {}, {{272, 1}}, {{0x40000046, 1}, {0x40000047, 5301}}, {}},
      {"the same size", One<GPrintOnSizeTipRule>, {{270, 1}, {272, 1}}, {}, {}, {},
       {{0x40000046, 0}}, {}},
      {"print-on off", One<GPrintOnSizeTipRule>, {{272, 6}}, {{260, 0x4001}}, {}, {{272, 6}},
       {{0x40000046, 0}}, {}},
      {"the other pages' tab", One<GPrintOnSizeTipRule>, {{0x40000054, 1}, {270, 1}, {272, 6}},
       {}, {}, {}, {{0x40000046, 0}}, {}},
  });
}

TEST_F(RuleTableTest, TwoSidedAndBookletRules) {
  // Cancel takes back what the user just did, while OK accepts it and gives up the setting in
  // conflict. With both sides on and size 80 chosen, Cancel returns 260 to 1 and leaves 253 at 1;
  // OK keeps 260 at 80 and sets 253 to 0. If both sides was itself the act, 253 ends at 0 either
  // way. The booklet rows fix the precedence of messages: scale (5108) before staple (5117),
  // staple before pages per sheet (5109), and that before print-on (5135).
  Run({
      {"no two-sided unit", One<GDuplexMediaRule>, {}, {{253, 1}}, {}, {},
       {{0x4000001C, 2}, {0x4000001D, 0}}, {}},
      {"a transparency, Cancel", One<GDuplexMediaRule>, {{308, 1}, {261, 0, "AurIJTrans"}},
       {{253, 1}}, {CANCEL}, {{253, 0}}, {{0x4000001C, 1}, {0x4000001D, 5112}},
       {"#5101 cancel"}},
      {"a transparency, OK", One<GDuplexMediaRule>, {{308, 1}, {261, 0, "AurIJTrans"}},
       {{253, 1}}, {OK}, {{253, 0}}, {{0x4000001C, 1}, {0x4000001D, 5112}}, {"#5101 ok"}},
      {"the back cover's type", One<GDuplexMediaRule>, {{308, 1}, {973, 0, "PhotoGloss"}},
       {{253, 1}}, {OK}, {{253, 0}}, {{0x4000001D, 5112}}, {"#5101 ok"}},
      {"a locked duplex, a transparency", One<GDuplexMediaRule>,
       {{308, 1}, {261, 0, "AurIJTrans"}}, {{253, 1}}, {}, {{253, 0}},
       {{0x4000001C, 1}, {0x4000001D, 5200}}, {"#5202"}, {253}},
      {"8.6 inches wide, Cancel", One<GDuplexMediaRule>, {{308, 1}, {253, 1}}, {{260, 80}},
       {CANCEL}, {{260, 1}, {253, 1}}, {{0x4000001C, 0}, {0x4000001D, 0}}, {"#5102 cancel"}},
      {"8.6 inches wide, OK", One<GDuplexMediaRule>, {{308, 1}, {253, 1}}, {{260, 80}}, {OK},
       {{260, 80}, {253, 0}}, {{0x4000001C, 1}, {0x4000001D, 5111}}, {"#5102 ok"}},
      {"11.7 inches long", One<GDuplexMediaRule>, {{308, 1}, {260, 81}}, {}, {}, {},
       {{0x4000001C, 1}, {0x4000001D, 5111}}, {}},
      {"3 by 5 inches", One<GDuplexMediaRule>, {{308, 1}, {260, 82}}, {{253, 1}}, {}, {{253, 1}},
       {{0x4000001C, 0}}, {}},
      {"a listed size that fails", One<GDuplexMediaRule>, {{308, 1}, {260, 6}}, {}, {}, {},
       {{0x4000001C, 1}, {0x4000001D, 5111}}, {}},
      {"the print-on size decides", One<GDuplexMediaRule>,
       {{308, 1}, {260, 80}, {270, 1}, {272, 1}}, {{253, 1}}, {}, {{253, 1}},
       {{0x4000001C, 0}}, {}},
      {"both sides clear black ink and automatic scaling", One<GDuplexMediaRule>,
       {{308, 1}, {410, 1}, {983, 1}}, {{253, 1}}, {}, {{410, 0}, {983, 0}}, {}, {}},
      // Cancel undoes the user's act, the quality chosen with it too; both
      // sides stay off.
      {"both sides on a size that fails, Cancel", One<GDuplexMediaRule>, {{308, 1}, {260, 80}},
       {{253, 1}, {901, 1}}, {CANCEL}, {{253, 0}, {901, 2}, {260, 80}}, {{0x4000001D, 5111}},
       {"#5102 cancel"}},
      {"both sides on a size that fails, OK", One<GDuplexMediaRule>, {{308, 1}, {260, 80}},
       {{253, 1}, {901, 1}}, {OK}, {{253, 0}, {901, 1}}, {{0x4000001D, 5111}}, {"#5102 ok"}},
      // Settings that came with both sides on a failing size: Cancel undoes
      // the user's act and still turns both sides off.
      {"stored both sides on a size that fails, Cancel", One<GDuplexMediaRule>,
       {{308, 1}, {260, 80}, {253, 1}}, {{901, 1}}, {CANCEL}, {{253, 0}, {901, 2}}, {},
       {"#5102 cancel"}},
      {"a locked duplex, a size chosen", One<GDuplexMediaRule>, {{308, 1}, {253, 1}},
       {{260, 80}}, {}, {{260, 1}, {253, 1}}, {{0x4000001D, 5200}}, {"#5201"}, {253}},
      // Booklet printing.
      {"booklet without a two-sided unit", One<GBookletRule>, {{279, 1}}, {}, {}, {{279, 0}},
       {{0x4000002E, 2}}, {}},
      {"booklet with both sides off", One<GBookletRule>, {{308, 1}}, {{279, 1}}, {},
       {{279, 0}, {288, 0}}, {{0x4000002E, 1}, {0x4000002F, 11902}}, {}},
      {"booklet on Legal", One<GBookletRule>, {{308, 1}, {253, 1}, {260, 6}, {288, 1}},
       {{279, 1}}, {}, {{279, 0}, {253, 2}, {288, 0}}, {{0x4000002E, 1}, {0x4000002F, 5116}}, {}},
      {"booklet and scale", One<GBookletRule>, {{308, 1}, {253, 1}, {269, 150}, {278, 1}}, {}, {},
       {}, {{0x4000002F, 5108}}, {}},
      {"booklet and staple", One<GBookletRule>, {{308, 1}, {253, 1}, {278, 1}, {266, 2}}, {}, {},
       {}, {{0x4000002F, 5117}}, {}},
      {"booklet and pages per sheet", One<GBookletRule>, {{308, 1}, {253, 1}, {266, 2}, {270, 1}},
       {}, {}, {}, {{0x4000002F, 5109}}, {}},
      {"booklet and print-on", One<GBookletRule>, {{308, 1}, {253, 1}, {270, 1}, {260, 6}}, {}, {},
       {}, {{0x4000002F, 5135}}, {}},
      {"booklet and a back cover", One<GBookletRule>, {{308, 1}, {253, 1}, {260, 23}, {920, 1}},
       {}, {}, {}, {{0x4000002F, 5169}}, {}},
      {"booklet on A4", One<GBookletRule>, {{308, 1}, {253, 1}, {260, 23}}, {{279, 1}}, {},
       {{279, 1}, {253, 1}}, {{0x4000002E, 0}}, {}},
  });
}

TEST_F(RuleTableTest, TrayRules) {
  // The outcome depends on which side the user touched. Choosing tray 1 for a non-plain type is
  // simply refused: 258 returns to 4 with box 5105. Choosing the type while on tray 1 asks: OK
  // moves 258 to 6, Cancel restores "Plain". In the sharing rows the tray and type keys pair up as
  // 258 with 261 for the first page, 263 with 262 for the other pages, and 921 with 973 for the
  // back cover. Two groups both at 19 do not count as sharing, since 19 is the choice by form and
  // not a tray, and 921 counts only when 920 is 2.
  Run({
      // The plain-paper tray against the type.
      {"tray 1 chosen for a non-plain type", One<GTrayMediaRule>,
       {{258, 4}, {261, 0, "AurIJPaper"}}, {{258, 1}}, {}, {{258, 4}}, {}, {"#5105"}},
      {"tray 1 chosen, the type locked", One<GTrayMediaRule>, {{258, 4}, {261, 0, "AurIJPaper"}},
       {{258, 1}}, {}, {{258, 4}}, {}, {"#5203"}, {261}},
      {"a non-plain type on tray 1, OK", One<GTrayMediaRule>, {{258, 1}},
       {{261, 0, "AurIJPaper"}}, {OK}, {{258, 6}, {261, 0, "AurIJPaper"}}, {}, {"#5103 ok"}},
      {"a non-plain type on tray 1, Cancel", One<GTrayMediaRule>, {{258, 1}},
       {{261, 0, "AurIJPaper"}}, {CANCEL}, {{258, 1}, {261, 0, "Plain"}}, {}, {"#5103 cancel"}},
      {"a non-plain type on a locked tray 1", One<GTrayMediaRule>, {{258, 1}},
       {{261, 0, "AurIJPaper"}}, {}, {{258, 1}, {261, 0, "Plain"}}, {}, {"#5204"}, {258}},
      {"the other pages' type on tray 1", One<GTrayMediaRule>, {{263, 1}, {258, 4}},
       {{262, 0, "AurIJPaper"}}, {OK}, {{263, 6}, {258, 4}}, {}, {"#5103 ok"}},
      // The size against the trays.
      {"4 by 6 on tray 1, OK", One<GTrayMediaRule>, {{258, 1}}, {{260, 84}}, {OK},
       {{260, 84}, {258, 6}}, {}, {"#5104 ok"}},
      {"4 by 6 on tray 1, Cancel", One<GTrayMediaRule>, {{258, 1}}, {{260, 84}}, {CANCEL},
       {{260, 1}, {258, 1}}, {}, {"#5104 cancel"}},
      {"tray 1 chosen for 4 by 6", One<GTrayMediaRule>, {{258, 6}, {260, 84}}, {{258, 1}}, {},
       {{258, 6}}, {}, {"#5106"}},
      {"4 by 6 on a locked tray", One<GTrayMediaRule>, {{258, 1}}, {{260, 84}}, {},
       {{260, 1}, {258, 1}}, {}, {"#5205"}, {258}},
      {"8.5 by 14 on tray 1", One<GTrayMediaRule>, {{258, 1}}, {{260, 83}}, {}, {{258, 1}}, {}, {}},
      {"7 by 10 on tray 6", One<GTrayMediaRule>, {{258, 6}}, {{260, 85}}, {}, {{258, 6}}, {}, {}},
      {"4 by 6 on tray 3", One<GTrayMediaRule>, {{258, 3}}, {{260, 84}}, {}, {{258, 3}}, {}, {}},
      {"the other pages' tray counts with a different first page", One<GTrayMediaRule>,
       {{264, 1}, {258, 6}, {263, 1}}, {{260, 84}}, {OK}, {{258, 6}, {263, 6}}, {},
       {"#5104 ok"}},
      // Page groups on one tray share its type.
      {"other pages on the first page's tray", One<GSharedTrayTypeRule>,
       {{0x40000054, 1}, {258, 4}, {261, 0, "AurIJPaper"}}, {{263, 4}}, {},
       {{262, 0, "AurIJPaper"}}, {{0x40000097, 1}, {0x40000098, 5161}}, {}},
      {"other pages on another tray", One<GSharedTrayTypeRule>,
       {{0x40000054, 1}, {258, 4}, {261, 0, "AurIJPaper"}}, {{263, 3}}, {},
       {{262, 0, "Plain"}}, {{0x40000097, 0}, {0x40000098, 0}}, {}},
      {"other pages by form", One<GSharedTrayTypeRule>, {{0x40000054, 1}, {258, 19}},
       {{263, 19}}, {}, {}, {{0x40000097, 0}}, {}},
      {"other pages on the tray of a locked type", One<GSharedTrayTypeRule>,
       {{0x40000054, 1}, {258, 4}, {263, 3}, {261, 0, "AurIJPaper"}}, {{263, 4}}, {},
       {{263, 3}, {262, 0, "Plain"}}, {{0x40000097, 1}, {0x40000098, 5200}}, {"#5209"}, {261}},
      {"back cover on the first page's tray", One<GSharedTrayTypeRule>,
       {{0x40000054, 2}, {920, 2}, {258, 4}, {261, 0, "AurIJPaper"}}, {{921, 4}}, {},
       {{973, 0, "AurIJPaper"}}, {{0x40000097, 1}, {0x40000098, 5164}}, {}},
      {"back cover on the other pages' tray", One<GSharedTrayTypeRule>,
       {{0x40000054, 2}, {920, 2}, {258, 4}, {263, 5}, {262, 0, "PhotoGloss"}}, {{921, 5}}, {},
       {{973, 0, "PhotoGloss"}}, {{0x40000097, 1}, {0x40000098, 5162}}, {}},
      {"back cover on the first page's tray, its type locked", One<GSharedTrayTypeRule>,
       {{0x40000054, 2}, {920, 2}, {258, 4}, {261, 0, "AurIJPaper"}}, {{921, 4}}, {},
       {{921, 0}, {973, 0, "Plain"}}, {{0x40000098, 5200}}, {"#5210"}, {261}},
      {"back cover on the other pages' tray, its type locked", One<GSharedTrayTypeRule>,
       {{0x40000054, 2}, {920, 2}, {258, 4}, {263, 5}, {262, 0, "PhotoGloss"}}, {{921, 5}}, {},
       {{921, 0}}, {{0x40000098, 5200}}, {"#5211"}, {261}},
      {"back cover from the first page's source", One<GSharedTrayTypeRule>,
       {{0x40000054, 2}, {920, 1}, {258, 4}}, {{921, 4}}, {}, {{973, 0, "Plain"}},
       {{0x40000097, 0}}, {}},
  });
}

TEST_F(RuleTableTest, InkMarginAndQualityRules) {
  // The margin rows show that 983 decides what both sides does to the margins: with 983 at 1,
  // turning on 253 sets 713 to 1 and 711 to 0; with 983 at 0 both are cleared. Turning 983 off
  // while both sides is off does not hold: it returns to 1 and 713 is cleared. For black ink, 253
  // without a two-sided unit still clears 410 but leaves the control enabled with no message, so
  // value and state have to be checked separately.
  Run({
      // Black ink only.
      {"black ink on photo paper", One<GBlackInkRule>, {{410, 1}}, {{261, 0, "AurIJPaper"}}, {},
       {{410, 0}}, {{0x400000C9, 1}, {0x400000CB, 5171}}, {}},
      {"black ink with both sides", One<GBlackInkRule>, {{410, 1}, {308, 1}}, {{253, 1}}, {},
       {{410, 0}}, {{0x400000C9, 1}, {0x400000CB, 14104}}, {}},
      {"black ink on plain paper", One<GBlackInkRule>, {{410, 0}}, {{410, 1}}, {}, {{410, 1}},
       {{0x400000C9, 0}, {0x400000CB, 0}}, {}},
      {"black ink, both sides without a unit", One<GBlackInkRule>, {{410, 1}, {253, 1}},
       {{901, 1}}, {}, {{410, 0}}, {{0x400000C9, 0}, {0x400000CB, 0}}, {}},
      // Margins.
      {"symmetrical margins", One<GMarginsRule>, {}, {{713, 1}}, {}, {},
       {{0x4000008B, 1}, {0x4000008C, 5166}, {0x4000008E, 0}, {0x4000008F, 0}}, {}},
      {"emulated margins", One<GMarginsRule>, {}, {{711, 1}}, {}, {},
       {{0x4000008B, 0}, {0x4000008C, 0}, {0x4000008E, 1}, {0x4000008F, 5167}}, {}},
      {"margins with automatic two-sided printing", One<GMarginsRule>,
       {{308, 1}, {253, 1}, {983, 1}}, {}, {}, {},
       {{0x4000008B, 1}, {0x4000008C, 14104}, {0x4000008E, 1}, {0x4000008F, 14104}}, {}},
      {"margins on the other pages' tab", One<GMarginsRule>, {{0x40000054, 1}, {713, 1}}, {}, {},
       {}, {{0x4000008B, 2}, {0x4000008E, 2}}, {}},
      {"margins back on the first tab", One<GMarginsRule>, {{0x40000054, 2}, {713, 1}},
       {{0x40000054, 0}}, {}, {}, {{0x4000008B, 1}, {0x4000008C, 5166}, {0x4000008E, 0}}, {}},
      {"both sides with automatic scaling", One<GMarginsRule>, {{308, 1}, {983, 1}, {711, 1}},
       {{253, 1}}, {}, {{713, 1}, {711, 0}}, {}, {}},
      {"both sides without automatic scaling", One<GMarginsRule>,
       {{308, 1}, {983, 0}, {711, 1}, {713, 1}}, {{253, 1}}, {}, {{713, 0}, {711, 0}}, {}, {}},
      {"automatic scaling off without both sides", One<GMarginsRule>, {{983, 1}, {713, 1}},
       {{983, 0}}, {}, {{713, 0}, {983, 1}}, {}, {}},
      // Print quality by the first page's type.
      {"plain paper", One<GMediaQualityRule>, {}, {{261, 0, "Plain"}, {901, -2}}, {}, {{901, -2}},
       {{0x40000082, 0}, {0x40000088, 0}, {0x400000F6, 0}, {0x400000BE, 0}, {0x400000C1, 1},
        {0x400000C4, 1}}, {}},
      {"a laser transparency", One<GMediaQualityRule>, {}, {{261, 0, "AurPLTrans"}}, {}, {},
       {{0x40000082, 0}, {0x40000088, 0}, {0x400000F6, 1}, {0x400000F5, 5171}, {0x400000C1, 1}},
       {}},
      {"an inkjet transparency at normal quality", One<GMediaQualityRule>, {{901, 0}},
       {{261, 0, "AurIJTrans"}}, {}, {},
       {{0x40000082, 2}, {0x40000083, 5305}, {0x40000088, 0}, {0x400000F6, 1}}, {}},
      {"an inkjet transparency at best quality", One<GMediaQualityRule>, {{901, 1}},
       {{261, 0, "AurIJTrans"}}, {}, {}, {{0x40000082, 0}, {0x40000083, 0}}, {}},
      {"photo paper", One<GMediaQualityRule>, {}, {{261, 0, "PhotoGloss"}}, {}, {},
       {{0x40000088, 1}, {0x40000089, 5171}, {0x400000F6, 1}, {0x400000C1, 0}, {0x400000C4, 0}},
       {}},
      {"another type", One<GMediaQualityRule>, {}, {{261, 0, "AurIJHeavy"}}, {}, {},
       {{0x40000088, 1}, {0x400000F6, 1}, {0x400000C1, 1}, {0x400000C4, 1}}, {}},
  });
}

TEST_F(RuleTableTest, RasterModeRules) {
  // Setting 255 is 0 for automatic, 2 for graphics as raster and 3 for the page as raster. Pages
  // per sheet or a watermark forces it back to 0. Text as black (585) behaves differently: mode 3
  // stays and clears 585, while mode 2 leaves 255 as it is. The automatic rows fix the order of
  // reasons by setting two at a time: 14122 before 14120, 14121 before the scale's 14124, 14124
  // before 5115, and 5115 before 5135. Text as black alone disables 0x400000E8 but not 0x400000EB.
  Run({
      // Automatic again, and the raster choices disabled with the reason.
      {"page as raster with 2 pages per sheet", One<GRasterModeRule>, {{266, 2}}, {{255, 3}}, {},
       {{255, 0}}, {{0x400000E8, 1}, {0x400000EE, 0}, {0x400000E9, 14122}}, {}},
      {"page as raster with a watermark", One<GRasterModeRule>, {{383, 0, "Draft"}}, {{255, 2}},
       {}, {{255, 0}}, {{0x400000E8, 1}, {0x400000E9, 14121}}, {}},
      {"page as raster", One<GRasterModeRule>, {{585, 1}}, {{255, 3}}, {}, {{255, 3}, {585, 0}},
       {{0x400000EE, 1}, {0x400000EF, 14123}, {0x400000EC, 14123}, {0x400000E9, 14123}}, {}},
      {"graphics as raster with text as black", One<GRasterModeRule>, {{585, 1}}, {{255, 2}}, {},
       {{255, 2}}, {{0x400000E8, 1}, {0x400000E9, 14120}, {0x400000EC, 0}}, {}},
      {"automatic with 2 pages per sheet", One<GRasterModeRule>, {{266, 2}, {585, 1}}, {}, {}, {},
       {{0x400000E8, 1}, {0x400000EB, 1}, {0x400000E9, 14122}, {0x400000EC, 14122},
        {0x400000EF, 14122}}, {}},
      {"automatic with a watermark", One<GRasterModeRule>, {{383, 0, "Draft"}, {269, 150}}, {}, {},
       {}, {{0x400000EB, 1}, {0x400000EC, 14121}}, {}},
      {"automatic scaled", One<GRasterModeRule>, {{269, 150}, {279, 1}}, {}, {}, {},
       {{0x400000EC, 14124}}, {}},
      {"automatic booklet", One<GRasterModeRule>, {{279, 1}, {270, 1}}, {}, {}, {},
       {{0x400000EC, 5115}}, {}},
      {"automatic print-on", One<GRasterModeRule>, {{270, 1}}, {}, {}, {}, {{0x400000EC, 5135}},
       {}},
      {"automatic with text as black", One<GRasterModeRule>, {{585, 1}}, {}, {}, {},
       {{0x400000E8, 1}, {0x400000EB, 0}, {0x400000E9, 14120}}, {}},
  });
}

TEST_F(RuleTableTest, LockRule) {
  // A locked key shows as state 1 with message 5200 on the controls that depend on it. The rule
  // runs alone here, so these states come from the lock list and from no conflict between
  // settings. The list also holds 999 and -1, for which no state is expected.
  Run({
      {"locked features", One<GAdminLockRule>, {}, {}, {}, {},
       {{0x4000001C, 1}, {0x4000001D, 5200}, {0x400000CD, 1}, {0x400000CE, 5200},
        {0x400000CF, 1}, {0x40000097, 1}, {0x40000098, 5200}, {0x400000BC, 1}, {0x400000BD, 5200}},
       {}, {253, 258, 261, 296, 999, -1}},
      {"nothing locked", One<GAdminLockRule>, {}, {}, {}, {},
       {{0x4000001C, 0}, {0x4000001D, 0}, {0x400000CD, 0}, {0x400000BC, 0}}, {}},
  });
}

// The order of the catalogue: a later rule sees what an earlier one wrote.
TEST_F(RuleTableTest, TheCatalogueOrderDecides) {
  // In the first row the user turns on both sides and booklet together with a transparency loaded.
  // The two-sided rule asks 5101 and sets 253 to 0; the booklet rule then finds both sides off,
  // sets 279 to 0 and shows 11902. In the second row the two-sided rule hides the control (2) for
  // want of a unit, and the lock rule replaces only the message, so the state stays 2 beside 5200.
  Run({
      {"the two-sided rule turns both sides off before the booklet rule looks", Catalogue,
       {{308, 1}, {261, 0, "AurIJTrans"}}, {{253, 1}, {279, 1}}, {OK}, {{253, 0}, {279, 0}},
       {{0x4000002E, 1}, {0x4000002F, 11902}, {0x4000001D, 5112}}, {"#5101 ok"}},
      {"the lock's 5200 replaces the two-sided rule's message", Catalogue, {}, {}, {}, {},
       {{0x4000001C, 2}, {0x4000001D, 5200}}, {}, {253}},
      {"the lock's 5200 replaces the shared type's message", Catalogue,
       {{0x40000054, 1}, {258, 4}, {263, 4}}, {}, {}, {}, {{0x40000098, 5200}}, {}, {261}},
      // A conflict that outlasts the user's answer is asked once a run: 11
      // by 17 fits neither tray 1 nor tray 6.
      {"11 by 17 on tray 1", Catalogue, {{258, 1}}, {{260, 21}}, {OK}, {{258, 6}, {260, 21}}, {},
       {"#5104 ok"}},
      {"both sides stored with a transparency, Cancel", Catalogue,
       {{308, 1}, {253, 1}, {261, 0, "AurIJTrans"}, {901, 0}}, {{901, 1}}, {CANCEL},
       {{253, 0}, {901, 0}},
       {{0x4000001D, 5112}}, {"#5101 cancel"}},
      {"the defaults open without a box", Catalogue, {{308, 1}}, {}, {}, {{253, 0}},
       {{0x4000001C, 0}, {0x4000002E, 1}, {0x4000002F, 11902}}, {}},
  });
}
// clang-format on

// A first-page source that no installed device has becomes 19, the
// printer's choice by form; a printer without a device list keeps it.
TEST_F(RulesTest, AFirstPageTrayThatIsNotInstalledBecomesTheChoiceByForm) {
  // Source 4 appears twice on purpose: it becomes 19 when a device list exists without that tray,
  // and stays 4 when there is no list to judge by. Sources 1 and 6 are installed and must survive.
  const struct {
    bool devices;
    int16_t before, after;
  } cases[] = {{true, 4, 19}, {true, 6, 6}, {true, 1, 1}, {false, 4, 4}};
  for (const auto& c : cases) {
    RuleSheet sheet;
    if (c.devices) {
      auto* devices = Add(sheet.fStore.fConfig.get(), Composite(kvkeys::kOutputDevices));
      const uint32_t zero = 0;
      auto* unit =
          new GPaperHandlingDevice("Unit", GPaperHandlingDevice::kInput, 1, 0, 0, 0, &zero);
      auto variant = GCountedPtr(Composite(1));
      // Only trays 1 and 6 exist in this unit, which makes 4 the source that no installed device
      // has.
      for (int16_t id : {1, 6})
        variant->AddChild(new GTray(0, "Tray", "", "tray", id, 0, 0, 0, 0, nullptr, &zero));
      unit->AddChild(1, variant);
      // The selected id has to match the id the variant was added under just above, since that
      // variant holds the trays.
      unit->SetSelectedId(1);
      unit->SetInstalled(1);
      devices->AddChild(unit);
    }
    sheet.Put({258, c.before});
    sheet.Context()->AddRule(new GTrayMediaRule(sheet.Context()));
    // Nothing is chosen here, so a change to 258 comes from the rule judging the stored value and
    // not from a reaction to the user.
    sheet.Act({});
    EXPECT_EQ(c.after, sheet.Int(258)) << c.devices << " " << c.before;
  }
}

// The form-to-tray database decides the sources, the size and the types.
TEST_F(RulesTest, FormToTrayAssignmentsDecideSourcesSizeAndTypes) {
  // Each row is a database, the settings before, the settings after, and the states of the first
  // page's and the other pages' source. With {4, 1, 11101}, tray 4 holds form 1 as plain paper:
  // 258 goes from 4 to 19 with state 1, while 263 stays at 3. Only with 264 at 1, a different
  // first page, does 263 become 19 as well and its state 1.
  const struct {
    const char* name;
    // The type is a media number that the rule turns into the text stored in 261: in these rows
    // 11101 becomes "Plain", 11124 "AurIJPaper" and 11129 "AurIJTrans". An unspecified type falls
    // back to "Plain" when the tray has a real form.
    std::vector<std::array<int16_t, 3>> trays;  // tray, form, type
    std::vector<Setting> before;
    // In the row for a size no tray holds, 260 is 23 but the trays hold only forms 6 and 1. The
    // size becomes 6, the form of tray 3, which is both the first entry and the lowest tray, and
    // print-on is switched off.
    std::vector<Setting> after;
    int16_t firstState, otherState;
  } cases[] = {
      // clang-format off
      {"no database", {}, {{258, 4}}, {{258, 4}}, 0, 0},
      {"only the defaults", {{4, 0, kUnspecifiedPaperType}}, {{258, 4}}, {{258, 4}}, 0, 0},
      {"Letter and plain paper in tray 4", {{4, 1, 11101}}, {{258, 4}, {263, 3}},
       {{258, 19}, {263, 3}, {260, 1}, {261, 0, "Plain"}}, 1, 0},
      {"a different first page", {{4, 1, 11101}}, {{258, 4}, {263, 3}, {264, 1}},
       {{258, 19}, {263, 19}}, 1, 1},
      {"a size no tray holds", {{3, 6, 11101}, {4, 1, 11101}}, {{260, 23}, {270, 1}, {272, 23}},
       {{260, 6}, {270, 0}}, 1, 0},
      {"a type the size is not held with", {{4, 1, 11124}}, {{261, 0, "PhotoGloss"}},
       {{261, 0, "AurIJPaper"}}, 1, 0},
      {"a type without a media key", {{4, 1, kUnspecifiedPaperType}}, {{261, 0, "AurIJPaper"}},
       {{261, 0, "Plain"}}, 1, 0},
      {"other pages' type with a different first page", {{4, 1, 11129}},
       {{264, 1}, {261, 0, "AurIJTrans"}, {262, 0, "Plain"}, {973, 0, "Plain"}},
       {{261, 0, "AurIJTrans"}, {262, 0, "AurIJTrans"}, {973, 0, "AurIJTrans"}}, 1, 1},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RuleSheet sheet;
    // An empty list skips the call altogether, so the first row runs with no assignments made.
    // That is a different case from the second row, which assigns a tray with form 0 and an
    // unspecified type; both must leave 258 at 4.
    if (c.trays.size()) sheet.AssignTrays(c.trays);
    for (const Setting& s : c.before) sheet.Put(s);
    sheet.Context()->AddRule(new GFormToTrayRule(sheet.Context()));
    sheet.Act({});
    ExpectSettings(sheet, c.after);
    // A negative reading is counted as 0, so a row that expects 0 accepts both a state that is not
    // there and one that says enabled.
    EXPECT_EQ(c.firstState, std::max<int16_t>(sheet.State(0x40000052), 0));
    EXPECT_EQ(c.otherState, std::max<int16_t>(sheet.State(0x40000053), 0));
  }
}

// Every rule but the raster modes' for any device; the raster modes' too
// for the PCL 5e device.
TEST_F(RulesTest, TheInstallerRegistersTheCatalogue) {
  // The same context is used for both calls. The second returns 20 and not 39, so the result
  // counts the rules added by that call and not all those in the context. A null context gives 0,
  // even with a device.
  RuleSheet sheet;
  EXPECT_EQ(19, InstallConstraintRules(sheet.Context(), nullptr));
  GPcl5e pcl5;
  EXPECT_EQ(20, InstallConstraintRules(sheet.Context(), &pcl5));
  EXPECT_EQ(0, InstallConstraintRules(nullptr, &pcl5));
}

// A cascade that keeps changing ends after its last pass.
TEST_F(RulesTest, AnEndlessCascadeStopsAfter101Passes) {
  // A rule that can never settle: each check changes the setting again, which gives the cascade a
  // reason for another pass. Only the context's own limit can end it, so if that limit were lost
  // this test would hang and not merely fail.
  struct Toggle : GConstraintRule {
    using GConstraintRule::GConstraintRule;
    void Check(const GKeyList&, int32_t) override {
      ++passes;
      int16_t value = 0;
      fContext->Settings().GetInt(kvkeys::kBooklet, &value);
      // Flips between 0 and 1, so the value written always differs from the one just read. Writing
      // a constant would let the cascade settle after the first change.
      fContext->Settings().SetInt(kvkeys::kBooklet, static_cast<int16_t>(1 - value));
    }
    int passes = 0;
  };
  RuleSheet sheet;
  // The pointer is kept to read the counter after Act, so the test relies on the context still
  // holding the rule at that point.
  auto* toggle = new Toggle(sheet.Context());
  sheet.Context()->AddRule(toggle);
  sheet.Act({});
  // This is the only rule in the context and it counts once for each check, so the counter equals
  // the number of passes. The test fails both if the cascade stops early and if it runs over the
  // limit.
  EXPECT_EQ(GUIContext::kMaxRulePasses, toggle->passes);
}

}  // namespace
