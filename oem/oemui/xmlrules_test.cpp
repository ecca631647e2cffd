// The helper file and its rules: what makes a file usable, the item rules
// over the driver's items with what the driver is told, the nesting limit
// of both interpreters, the state rules' variables, the text helpers, the
// driver-folder path, and every shipped helper file well formed.
#include "oem/oemui/xmlrules.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "oem/oemui/featurerules.h"
#include "oem/oemui/testitems.h"
#include "platform/unidrv/uniitems.h"
#include "platform/win32/base/localheap.h"
#include "platform/win32/base/wstr.h"

namespace {

namespace fs = std::filesystem;

// Takes the folder from KV_TESTDATA, or else "testdata" below the working directory.
std::u16string TestFile(const char* name) {
  const char* dir = std::getenv("KV_TESTDATA");
  return KvFromUtf8(std::string(dir ? dir : "testdata") + "/" + name);
}

// Writes the text to a file of its own and answers its path.
std::u16string WriteTemp(const std::string& text) {
  // The counter tells apart the files of one process, and the process id those of test runs side
  // by side.
  static int n = 0;
  const fs::path path = fs::temp_directory_path() / ("kvhelper-" + std::to_string(getpid()) + "-" +
                                                     std::to_string(++n) + ".xml");
  // The stream is a temporary that closes at the end of the statement, so the text is complete
  // before the path is handed out.
  std::ofstream(path) << text;
  return KvFromUtf8(path.string());
}

// The position of an option in its list is the index the tests use: Glossy is 1 and Best is 2. The
// trailing 1 makes Normal the selected quality at the start.
std::unique_ptr<KvUniItems> Items() {
  std::vector<KvUniFeature> f;
  f.push_back(Feature("MediaType", DMPUB_NONE, {"Plain", "Glossy", "Transparency"}));
  f.push_back(Feature("PrintQualityGroup", DMPUB_NONE, {"Draft", "Normal", "Best"}, 1));
  f.push_back(Feature("Economode", DMPUB_NONE, {"False", "True"}));
  f.push_back(Feature("Loop", DMPUB_NONE, {"A", "B"}));
  return std::make_unique<KvUniItems>(std::move(f), std::vector<KvUniConstraint>{},
                                      std::vector<KvUniSetting>{});
}

// Finds an item by the keyword in its driver record. Items without a record or keyword are passed
// over, and an absent keyword gives null, so callers assert before they use the pointer.
OPTITEM* Item(KvUniItems& items, const char* keyword) {
  OEMCUIPPARAM* p = items.Param();
  for (DWORD i = 0; i < p->cDrvOptItems; ++i) {
    const auto* record = reinterpret_cast<const UNIDRV_ITEM_RECORD*>(p->pDrvOptItems[i].UserData);
    if (record && record->pKeyword && std::string(record->pKeyword) == keyword)
      return &p->pDrvOptItems[i];
  }
  return nullptr;
}

// Wraps the lists in the path device/software/component, below which the loader looks for the
// component and its helper element.
std::string Component(const char* name, const char* lists) {
  return std::string("<device><software><component><name>") + name + "</name><helper>" + lists +
         "</helper></component></software></device>";
}

// Each case changes one thing about a small file that loads, so a failure points to a single
// condition.
TEST(XmlHelperFile, WhatMakesAFileUsable) {
  // The smallest usable content: one feature and one macro.
  constexpr char kRules[] =
      "<features><feature><name>F</name></feature></features>"
      "<macros><macro><name>M</name></macro></macros>";
  const struct {
    const char* what;
    std::string text;
    INT loaded;
  } cases[] = {
      {"the name in another case", Component("ZEPHRA", kRules), 1},
      {"no events, presets or groups", Component("Zephra", kRules), 1},
      {"another component", Component("Other", kRules), 0},
      {"no macros", Component("zephra", "<features><feature><name>F</name></feature></features>"),
       0},
      {"no features", Component("zephra", "<macros><macro><name>M</name></macro></macros>"), 0},
      {"the component not below device/software",
       std::string("<device><component><name>Zephra</name><helper>") + kRules +
           "</helper></component></device>",
       0},
      {"not well formed", Component("Zephra", kRules).substr(0, 60), 0},
      // The name would read Zephra only if the entity were substituted.
      {"an external entity is not substituted",
       "<!DOCTYPE device [<!ENTITY e SYSTEM \"" + KvToUtf8(WriteTemp("Zephra")) + "\">]>" +
           Component("&e;", kRules),
       0},
  };
  // The case that is not well formed keeps 60 characters: the wrapper up to the helper tag takes
  // 56, so the text breaks off inside the features tag.
  for (const auto& c : cases) {
    // A new object for each case, so nothing from an earlier load can satisfy the checks.
    CXmlHelperFile file;
    EXPECT_EQ(file.Load(WriteTemp(c.text).c_str()), c.loaded) << c.what;
    EXPECT_EQ(file.loaded, c.loaded) << c.what;
    // The document may be kept only after a successful load.
    EXPECT_EQ(file.document != nullptr, c.loaded == 1) << c.what;
  }
  CXmlHelperFile file;
  EXPECT_EQ(file.Load(u"/nonexistent/helper.xml"), 0);
  ASSERT_EQ(file.Load(TestFile("helper_rules.xml").c_str()), 1);
  // These counts belong to helper_rules.xml and change with it.
  EXPECT_EQ(file.featureList.size(), 3u);
  EXPECT_EQ(file.macroList.size(), 6u);
  EXPECT_EQ(file.eventList.size(), 2u);
  EXPECT_EQ(file.presetList.size(), 1u);
  EXPECT_EQ(file.groupList.size(), 2u);
  // A later load that fails leaves nothing of the earlier one.
  EXPECT_EQ(file.Load(WriteTemp(Component("Other", kRules)).c_str()), 0);
  EXPECT_TRUE(file.macroList.empty());
}

// Checks the two lookups that both interpreters build on, including what they leave in the result
// node when nothing matches.
TEST(XmlHelperFile, FindsNodesAndCasesIgnoringCase) {
  CXmlHelperFile file;
  ASSERT_EQ(file.Load(TestFile("helper_rules.xml").c_str()), 1);
  XmlDomNode macro;
  ASSERT_EQ(CXmlHelperFile::FindNodeByName(file.macroList, u"MACRO_MEDIATYPE", &macro), 1);
  // The node still holds the macro found above, so the next check shows that a failed search
  // empties it.
  EXPECT_EQ(CXmlHelperFile::FindNodeByName(file.macroList, u"macro_Missing", &macro), 0);
  EXPECT_FALSE(macro);
  ASSERT_EQ(CXmlHelperFile::FindNodeByName(file.macroList, u"macro_MediaType", &macro), 1);
  // The macro's second child is its switch; at() throws if the fixture has fewer children.
  const XmlDomNode sw = macro.Children().at(1);
  XmlDomNode found;
  // The second name of a case matches as well as the first.
  ASSERT_EQ(CXmlHelperFile::FindCase(sw, "case", u"photo", &found), 1);
  ASSERT_TRUE(found);
  EXPECT_EQ(found.Name(), "case");
  // Two names come first in this case, so its first action is child 2.
  EXPECT_EQ(found.Children().at(2).Text(), "Economode");
  // No match is not a failure: the result is 1 and the node is empty. RunMacro relies on this when
  // it goes on to look for the default.
  EXPECT_EQ(CXmlHelperFile::FindCase(sw, "case", u"Envelope", &found), 1);
  EXPECT_FALSE(found);
  ASSERT_EQ(CXmlHelperFile::FindCase(sw, "case_default", nullptr, &found), 1);
  EXPECT_EQ(found.Name(), "case_default");
}

// Loaded rules beside a set of items, with the log of driver calls. A line such as
// "PrintQualityGroup 2<-0 mode 1" gives the item's selection first and then the selection that was
// told.
struct Sheet {
  std::unique_ptr<KvUniItems> items = Items();
  CXmlRules rules;
  std::vector<std::string> log;
  Sheet() {
    EXPECT_EQ(rules.file.Load(TestFile("helper_rules.xml").c_str()), 1);
    // Drops whatever was logged during the set-up, so the tests see only their own calls.
    items->TakeLog();
  }
  // What the driver was told about `keyword` since the last take.
  std::vector<std::string> Told(const std::string& keyword) {
    std::vector<std::string> told;
    // Taking the log stores all of its lines in `log` first. A test can therefore call Told for
    // one feature and then look at the last line of any other.
    for (const std::string& line : log = items->TakeLog(), log)
      if (line.rfind(keyword + " ", 0) == 0) told.push_back(line);
    return told;
  }
};

// One sheet goes through a series of media types, and each step starts from the flags and
// selections the step before it left behind.
TEST(XmlRules, ItemActionsChangeTheItemsAndTellTheDriver) {
  Sheet s;
  OPTITEM* economode = Item(*s.items, "Economode");
  OPTITEM* quality = Item(*s.items, "PrintQualityGroup");
  // Stops the test here if an item is missing, since the pointers are used right below.
  ASSERT_TRUE(economode && quality);

  // Glossy: EconoMode hidden, the best quality selected with its disabled
  // mark cleared.
  quality->pOptType->pOptParam[2].Flags = 0x02;
  s.rules.RunFeatureMacros(u"MediaType", u"Glossy", s.items->Param());
  EXPECT_TRUE(economode->Flags & OPTIF_HIDE);
  EXPECT_EQ(quality->Sel, 2);
  EXPECT_EQ(quality->pOptType->pOptParam[2].Flags, 0);
  // Economode stays at option 0: hiding an item tells the driver the unchanged selection.
  EXPECT_EQ(s.Told("Economode"), std::vector<std::string>{"Economode 0<-0 mode 1"});
  // After the option walk that finds the index, the selection is told.
  EXPECT_EQ(s.log.back(), "PrintQualityGroup 2<-2 mode 1");
  EXPECT_EQ(s.rules.file.loaded, 1);
  // Selecting the selected option again tells nothing more than the index walk.
  s.rules.RunFeatureMacros(u"MediaType", u"Glossy", s.items->Param());
  EXPECT_EQ(quality->Sel, 2);
  // Economode is already hidden, so the hide action skips it before any call.
  EXPECT_TRUE(s.Told("Economode").empty());

  // Transparency: disable of a hidden item changes nothing and tells nothing.
  const DWORD before = economode->Flags;
  // The item still carries its hidden flag from Glossy, which is the case the disable action
  // leaves alone.
  s.rules.RunFeatureMacros(u"MediaType", u"Transparency", s.items->Param());
  EXPECT_EQ(economode->Flags, before);
  EXPECT_TRUE(s.Told("Economode").empty());

  // A media type no case names runs the default: enabled, and the draft
  // option's hidden and disabled marks cleared.
  quality->pOptType->pOptParam[0].Flags = OPTPF_HIDE | 0x02;
  // The items have no Envelope option. The text is only compared with the case names, so this
  // needs no real media type.
  s.rules.RunFeatureMacros(u"MediaType", u"Envelope", s.items->Param());
  EXPECT_FALSE(economode->Flags & (OPTIF_HIDE | OPTIF_DISABLED));
  EXPECT_EQ(quality->pOptType->pOptParam[0].Flags, 0);
  EXPECT_EQ(s.Told("Economode"), std::vector<std::string>{"Economode 0<-0 mode 1"});
  // Best stays selected while option 0 is told: enabling an option does not select it.
  EXPECT_EQ(s.log.back(), "PrintQualityGroup 2<-0 mode 1");

  // disable_option through the EconoMode rule, once.
  s.rules.RunFeatureMacros(u"Economode", u"True", s.items->Param());
  EXPECT_EQ(quality->pOptType->pOptParam[2].Flags & 0x02, 0x02);
  // The second run finds the disabled mark already set and leaves the option alone.
  s.rules.RunFeatureMacros(u"Economode", u"True", s.items->Param());
  EXPECT_EQ(quality->pOptType->pOptParam[2].Flags & 0x02, 0x02);

  // Without a loaded file nothing runs.
  CXmlRules idle;
  idle.RunFeatureMacros(u"MediaType", u"Glossy", s.items->Param());
  // RunFeatureMacros has no result to check, so RunMacro is called as well and must answer 0.
  EXPECT_EQ(idle.RunMacro(u"macro_MediaType", u"Glossy", s.items->Param()), 0);
}

// Both macros lead back to themselves, one through a feature's current option and one through a
// direct call, so only the depth limit ends them.
TEST(XmlRules, MacroNestingStopsAtSixInBothInterpreters) {
  Sheet s;
  OPTITEM* loop = Item(*s.items, "Loop");
  ASSERT_TRUE(loop);
  s.rules.RunFeatureMacros(u"Loop", u"A", s.items->Param());
  // The seventh run is refused before it is recorded, so the deepest value is the limit itself.
  EXPECT_EQ(s.rules.deepestMacro, kXmlMacroDepthLimit);
  // Back at zero, so every guard was undone, that of the refused run included.
  EXPECT_EQ(s.rules.macroDepth, 0);
  // The macro's own action did run, although the nesting was cut off.
  EXPECT_TRUE(loop->pOptType->pOptParam[1].Flags & OPTPF_HIDE);
  // Other macros still run afterwards.
  s.rules.RunFeatureMacros(u"MediaType", u"Glossy", s.items->Param());
  EXPECT_TRUE(Item(*s.items, "Economode")->Flags & OPTIF_HIDE);

  // A second object is needed because deepestMacro keeps its highest value across runs and would
  // already be 6.
  CXmlRules state;
  ASSERT_EQ(state.file.Load(TestFile("helper_rules.xml").c_str()), 1);
  state.RunStateMacro(state.file.macroList, u"macro_StateLoop");
  EXPECT_EQ(state.deepestMacro, kXmlMacroDepthLimit);
  EXPECT_EQ(state.macroDepth, 0);
  EXPECT_EQ(state.file.selectedQualityOption, 1);
}

// Guards against files that stay within the depth limit and still multiply: without the run limit,
// the work would grow tenfold with each level.
TEST(XmlRules, MacrosThatFanOutStopAtTheRunLimit) {
  // Ten calls of itself on each level: 111,111 runs within the depth limit.
  std::string fan = "<macro><name>macro_Fan</name>";
  // The macro has no switch, so the option passed to it makes no difference.
  for (int i = 0; i < 10; ++i) fan += "<call>macro_Fan</call>";
  fan += "</macro>";
  CXmlRules rules;
  ASSERT_EQ(rules.file.LoadText(Component("Zephra", ("<features><feature><name>Fan</name>"
                                                     "<macro_name>macro_Fan</macro_name>"
                                                     "</feature></features><macros>" +
                                                     fan + "</macros>")
                                                        .c_str())),
            1);
  rules.RunStateMacro(rules.file.macroList, u"macro_Fan");
  // Greater and not equal, because a run refused by the limit is counted before it is refused.
  EXPECT_GT(rules.macroRuns, kXmlMacroRunLimit);
  // The depth is undone even though most of the runs were turned away.
  EXPECT_EQ(rules.macroDepth, 0);
  auto items = Items();
  // The same macro by the other path: "macro_Fan" is read as the feature Fan, whose macro_name
  // leads back to the macro. The count starts afresh with this outermost run.
  rules.RunFeatureMacros(u"Fan", u"A", items->Param());
  EXPECT_GT(rules.macroRuns, kXmlMacroRunLimit);
  // Each run that is let through reads the setting of its ten calls.
  EXPECT_LE(items->GetCalls(), 20 * kXmlMacroRunLimit);
}

// Fills the switch variables by hand, runs an event and reads the fields its macros wrote. The
// same object serves throughout, so a field keeps its value until another rule writes it.
TEST(XmlRules, StateRulesSetTheVariables) {
  CXmlRules rules;
  ASSERT_EQ(rules.file.Load(TestFile("helper_rules.xml").c_str()), 1);
  CXmlHelperFile& f = rules.file;
  // Lower case on purpose, like the event name below: both are compared ignoring case.
  KvCopyWide(u"glossy", f.mediaTypeValue, kXmlValueChars);
  // A value to lose: it shows later whether a select_option for the group also wrote to this
  // field.
  KvCopyWide(u"Normal", f.printQualityOption, kXmlOptionChars);
  rules.RunEventMacros(f.eventList, u"cfxinstalltime");
  // The number in "PrintQualityGroup_3" counts from one and the field from zero, hence 2.
  EXPECT_EQ(f.selectedQualityOption, 2);
  // "PrintQualityGroup_3" has no "." and leaves the quality option.
  EXPECT_EQ(std::u16string(f.printQualityOption), u"Normal");
  EXPECT_EQ(std::u16string(f.resolutionOption), u"1200dpi");
  EXPECT_EQ(f.qualityOptionStates[0], kXmlStateHidden);
  EXPECT_EQ(f.turboState, kXmlStateDisabled);
  EXPECT_EQ(f.photoPaperState, kXmlStateDisabled);

  // No case has this name, so the second run takes the default, which enables the photo state that
  // the first run disabled.
  KvCopyWide(u"Envelope", f.mediaTypeValue, kXmlValueChars);
  rules.RunEventMacros(f.eventList, u"CFXInstallTime");
  EXPECT_EQ(f.photoPaperState, kXmlStateEnabled);
  EXPECT_EQ(std::u16string(f.printQualityOption), u"Normal");

  // This event switches on the quality group and writes the import value, so changing the input
  // between the two runs must change the output.
  KvCopyWide(u"best", f.qualityGroupValue, kXmlValueChars);
  rules.RunEventMacros(f.eventList, u"CFXUpgradeTime");
  EXPECT_EQ(std::u16string(f.qualityImportValue), u"FastRes1200");
  KvCopyWide(u"Draft", f.qualityGroupValue, kXmlValueChars);
  rules.RunEventMacros(f.eventList, u"CFXUpgradeTime");
  EXPECT_EQ(std::u16string(f.qualityImportValue), u"FastRes600");
  // An event the file does not have runs nothing.
  rules.RunEventMacros(f.eventList, u"CFXOther");
  // Still the value from the Draft run, which shows that nothing was written.
  EXPECT_EQ(std::u16string(f.qualityImportValue), u"FastRes600");
}

// Takes the whole way round: selections become switch variables, an event turns them into states,
// and the states go back to the items.
TEST(XmlRules, TheFeatureRulesFeedAndApplyTheStates) {
  std::vector<KvUniFeature> f;
  KvUniFeature media = Feature("MediaType", DMPUB_NONE, {"Plain", "Glossy"}, 1);
  media.fPubId = 12;
  // The display name differs from the keyword, so the check on mediaTypeValue shows that the
  // keyword is what gets stored.
  media.fOptions[1].fName = u"Glossy photo";
  f.push_back(media);
  f.push_back(Feature("PrintQualityGroup", DMPUB_NONE, {"Draft", "Normal", "Best"}, 2));
  f.push_back(Feature("KVTurboMode", DMPUB_NONE, {"On", "Off"}));
  f.push_back(Feature("KVPhotoPaperPrinting", DMPUB_NONE, {"Off", "On"}));
  KvUniItems items(std::move(f), {}, {});
  CFeatureRules feature;
  feature.sheetParam = items.Param();
  CXmlRules rules;
  ASSERT_EQ(rules.file.Load(TestFile("helper_rules.xml").c_str()), 1);
  // Has to come before the event, whose switches read these variables.
  feature.StoreHelperSwitchValues(&rules);
  EXPECT_EQ(std::u16string(rules.file.mediaTypeValue), u"Glossy");
  EXPECT_EQ(std::u16string(rules.file.qualityGroupValue), u"Best");
  rules.RunEventMacros(rules.file.eventList, u"CFXInstallTime");

  OPTITEM* group = Item(items, "PrintQualityGroup");
  // Hidden in advance, so the check below can only pass if applying the states lifts the mark.
  group->pOptType->pOptParam[2].Flags = OPTPF_HIDE;
  // Clears the log so that the last check sees the calls of the apply step alone.
  items.TakeLog();
  feature.ApplyHelperStateToItems(&rules);
  EXPECT_EQ(group->pOptType->pOptParam[0].Flags & OPTPF_HIDE, OPTPF_HIDE);
  EXPECT_EQ(group->pOptType->pOptParam[2].Flags & OPTPF_HIDE, 0);
  EXPECT_TRUE(Item(items, "KVTurboMode")->Flags & OPTIF_DISABLED);
  EXPECT_TRUE(Item(items, "KVPhotoPaperPrinting")->Flags & OPTIF_DISABLED);
  // One line for each feature, although two options of the group changed, and in this order.
  EXPECT_EQ(items.TakeLog(),
            (std::vector<std::string>{"PrintQualityGroup 2<-2 mode 1", "KVTurboMode 0<-0 mode 1",
                                      "KVPhotoPaperPrinting 0<-0 mode 1"}));
}

// Sets the state fields by hand with no helper file loaded, so it tests how the feature rules
// apply them and nothing of the macros.
TEST(XmlRules, TheQualityStateReachesTheItems) {
  std::vector<KvUniFeature> f;
  f.push_back(Feature("PrintQualityGroup", DMPUB_NONE, {"Draft", "Normal", "Best"}, 2));
  f.push_back(Feature("PrintQuality", DMPUB_NONE, {"Draft", "Normal"}));
  f.push_back(Feature("KVTurboMode", DMPUB_NONE, {"On", "Off"}, 1));
  f.push_back(Feature("KVPhotoPaperPrinting", DMPUB_NONE, {"Off", "On"}));
  f.push_back(Feature("Resolution", DMPUB_NONE, {"600dpi", "1200dpi"}));
  KvUniItems items(std::move(f), {}, {});
  CFeatureRules feature;
  feature.sheetParam = items.Param();
  CXmlRules rules;
  CXmlHelperFile& s = rules.file;
  // The selected group was hidden: the group keyword's option is taken.
  s.selectedQualityOption = 2;
  s.qualityOptionStates[2] = kXmlStateHidden;
  // In lower case again: the keyword must still find Normal, which is option 1.
  KvCopyWide(u"normal", s.qualityGroupValue, kXmlValueChars);
  KvCopyWide(u"Normal", s.printQualityOption, kXmlOptionChars);
  KvCopyWide(u"1200dpi", s.resolutionOption, kXmlOptionChars);
  s.turboState = kXmlStateDisabled;
  s.photoPaperState = kXmlStateEnabled;
  s.glossmarkChoice = 1;
  feature.ApplyXmlQualityState(&rules);
  // Each expected selection differs from the one the feature starts with, so an item that was left
  // alone would fail.
  for (const auto& [keyword, selection] :
       std::vector<std::pair<const char*, LONG>>{{"PrintQualityGroup", 1},
                                                 {"PrintQuality", 1},
                                                 {"KVTurboMode", 0},
                                                 {"KVPhotoPaperPrinting", 1},
                                                 {"Resolution", 1}})
    EXPECT_EQ(Item(items, keyword)->Sel, selection) << keyword;
  // An available group stays as it is.
  s.qualityOptionStates[2] = kXmlStateEnabled;
  // The first apply moved the group to 1. The keyword still says "normal", so staying at 2 shows
  // that the option's state decides.
  Item(items, "PrintQualityGroup")->Sel = 2;
  feature.ApplyXmlQualityState(&rules);
  EXPECT_EQ(Item(items, "PrintQualityGroup")->Sel, 2);
}

// Covers a preset with two settings, one whose string number is not in the library, and one
// without a name, followed by the result codes of the display name lookup.
TEST(XmlRules, PresetsAndOptionNames) {
  CXmlRules rules;
  // Longer than the 81 characters that a name field holds beside its zero.
  const std::string longName(100, 'n');
  ASSERT_EQ(
      rules.file.LoadText(Component(
          "Zephra", ("<features><feature><name>F</name></feature></features>"
                     "<macros><macro><name>M</name></macro></macros><presets>"
                     "<preset><name>Photo</name><setting>MediaType=Glossy</setting>"
                     "<setting>PrintQualityGroup=Best</setting></preset>"
                     "<preset><resource_id>9999</resource_id><name>" +
                     longName + "</name></preset><preset><setting>x</setting></preset></presets>")
                        .c_str())),
      1);
  ASSERT_EQ(rules.file.presetList.size(), 3u);
  WCHAR name[kXmlPresetNameChars];
  LPWSTR* settings = nullptr;
  DWORD count = 0;
  ASSERT_EQ(rules.ReadPreset(rules.file.presetList[0], name, &settings, &count), 1);
  EXPECT_EQ(std::u16string(name), u"Photo");
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(std::u16string(settings[1]), u"PrintQualityGroup=Best");
  // The strings go before the array, which holds the only pointers to them.
  for (DWORD i = 0; i < count; ++i) LocalFree(settings[i]);
  LocalFree(settings);
  // A string the library does not have leaves the name, cut to 81.
  ASSERT_EQ(rules.ReadPreset(rules.file.presetList[1], name, &settings, &count), 1);
  EXPECT_EQ(KvToUtf8(name), longName.substr(0, 81));
  EXPECT_EQ(count, 0u);
  // The array exists even with a count of 0 and still has to be freed.
  LocalFree(settings);
  // Without a name element the read fails. `settings` still holds the pointer freed above, so the
  // null check shows that the call cleared it.
  EXPECT_EQ(rules.ReadPreset(rules.file.presetList[2], name, &settings, &count), 0);
  EXPECT_EQ(settings, nullptr);

  auto items = Items();
  CFeatureRules feature;
  feature.sheetParam = items->Param();
  LPWSTR text = nullptr;
  // The option is given in lower case and the answer comes back as the display name "Glossy".
  ASSERT_EQ(CXmlRules::GetOptionDisplayName(&feature, u"MediaType", u"glossy", &text), 0);
  EXPECT_EQ(std::u16string(text), u"Glossy");
  LocalFree(text);
  // The feature exists but has no such option, which gives 10; a feature that does not exist gives
  // 5, because its lists cannot be read.
  EXPECT_EQ(CXmlRules::GetOptionDisplayName(&feature, u"MediaType", u"Envelope", &text), 10);
  EXPECT_EQ(CXmlRules::GetOptionDisplayName(&feature, u"Missing", u"Plain", &text), 5);
  // The pointer freed above must not survive a failed call.
  EXPECT_EQ(text, nullptr);
}

// Checks the lengths at which a text is cut, refused or taken whole; SplitFeatureOption cuts where
// CopyOptionPart refuses.
TEST(XmlRules, TextHelpersCutToTheirFields) {
  WCHAR feature[kXmlOptionChars], option[kXmlOptionChars];
  const struct {
    std::u16string text, feature, option;
  } splits[] = {
      {u"PrintQualityGroup.Best", u"PrintQualityGroup", u"Best"},
      {u"Economode", u"Economode", u""},
      {u"A.B.C", u"A", u"B.C"},
      {std::u16string(80, u'f') + u"." + std::u16string(70, u'o'), std::u16string(63, u'f'),
       std::u16string(63, u'o')},
  };
  // The last row has 80 and 70 characters around the "."; each part is cut to 63, which leaves
  // room for the zero.
  for (const auto& c : splits) {
    SplitFeatureOption(c.text.c_str(), feature, option);
    EXPECT_EQ(std::u16string(feature), c.feature);
    EXPECT_EQ(std::u16string(option), c.option);
  }
  const struct {
    std::u16string text;
    INT index;
  } indexes[] = {{u"PrintQualityGroup_3", 2},
                 {u"PrintQualityGroup_1.x", 0},
                 {u"PrintQualityGroup", -1},
                 {u"PrintQualityGroup_" + std::u16string(250, u'1'), 0}};
  // Digits end at the ".", so "_1.x" gives 0, and a text without "_" gives -1. The last text has
  // 18 + 250 = 268 characters, over the limit of 256, and also gives 0.
  for (const auto& c : indexes) EXPECT_EQ(CXmlRules::QualityOptionIndex(c.text.c_str()), c.index);
  // The starting text shows whether a refused copy touched the field.
  WCHAR field[kXmlOptionChars] = u"kept";
  // 64 characters would need a field of 65 with the zero, so nothing is copied.
  CXmlRules::CopyOptionPart((u"Resolution." + std::u16string(64, u'9')).c_str(), field);
  EXPECT_EQ(std::u16string(field), u"kept");
  CXmlRules::CopyOptionPart(u"Resolution", field);
  EXPECT_EQ(std::u16string(field), u"kept");
  CXmlRules::CopyOptionPart(u"Resolution.600dpi", field);
  EXPECT_EQ(std::u16string(field), u"600dpi");
}

// The helper file's name is joined to the folder of the driver's own file. Empty names, dot names
// and names with a separator or a drive are refused, so the path cannot leave that folder.
TEST(XmlHelperFile, TheFileIsAPlainNameInTheDriversFolder) {
  std::u16string path;
  ASSERT_TRUE(HelperFilePathInDriverFolder(u"C:\\drivers\\3\\unidrv.dll", u"kv.xml", &path));
  EXPECT_EQ(path, u"C:\\drivers\\3\\kv.xml");
  for (const char16_t* name :
       {u"", u".", u"..", u"..\\kv.xml", u"sub/kv.xml", u"C:kv.xml", u"\\\\server\\share\\kv.xml"})
    EXPECT_FALSE(HelperFilePathInDriverFolder(u"C:\\drivers\\3\\unidrv.dll", name, &path))
        << KvToUtf8(name);
}

// Looks at the test data and at the data folder two levels above the working directory, so the
// result depends on where the test is started.
TEST(XmlHelperFile, EveryShippedHelperFileIsWellFormed) {
  std::vector<fs::path> files;
  for (const fs::path& dir : {fs::path(KvToUtf8(TestFile(""))), fs::path("../../data")})
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.path().extension() == ".xml") files.push_back(entry.path());
  // Keeps the test from passing when the folders hold no XML files to check.
  ASSERT_GE(files.size(), 2u);
  for (const fs::path& file : files) {
    // The quotes keep a path with spaces in one piece, and --noout leaves only the error messages
    // in the output.
    const std::string command = "xmllint --noout '" + file.string() + "' 2>&1";
    // The command must end with 0, so the test also fails where xmllint is not installed.
    EXPECT_EQ(std::system(command.c_str()), 0) << file;
  }
}

}  // namespace
