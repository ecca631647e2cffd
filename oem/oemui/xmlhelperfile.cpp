/*
 * Loads an XML document, takes the rule lists of one component from it and finds nodes in them by
 * name. Both loaders first drop what was held, then hand their way of reading to Use, which keeps
 * the document, the lists and the COM initialisation together or gives all of them up. Release
 * ends a successful load. The lookups are static and work on the lists and nodes passed in, while
 * the path check at the end needs no loaded file.
 */
#include "oem/oemui/xmlhelperfile.h"

#include <cstring>

#include "platform/com/objbase.h"
#include "platform/win32/base/wstr.h"

namespace {

// $ieq$ is the case-insensitive "equals" of MSXML's XSL pattern syntax; standard XPath does not
// have it.
constexpr char kComponentQuery[] = "device/software/component[name $ieq$ \"Zephra\"]";

// The text of the element's first `name` child, if it has one.
bool NameText(const XmlDomNode& element, std::string* text) {
  for (const XmlDomNode& child : element.Children())
    if (child.Name() == "name") {
      *text = child.Text();
      return true;
    }
  return false;
}

}  // namespace

CXmlHelperFile::~CXmlHelperFile() {
  Release();
  delete[] filePath;
}

void CXmlHelperFile::Release() {
  // `loaded` is 1 only after a Use that left its CoInitialize open, so this balances that one call
  // and a second Release leaves COM alone.
  if (loaded) CoUninitialize();
  loaded = 0;
  componentNode = {};
  macroList.clear();
  featureList.clear();
  eventList.clear();
  presetList.clear();
  groupList.clear();
  document.reset();
}

INT CXmlHelperFile::Load(LPCWSTR path) {
  Release();
  if (!path) return 0;
  // 1. A copy of the path.
  const std::u16string_view text(path);
  // Release keeps the path, so it is replaced here or freed by the destructor; LoadText leaves it
  // as it was.
  delete[] filePath;
  filePath = new WCHAR[text.size() + 1];
  std::memcpy(filePath, text.data(), text.size() * sizeof(WCHAR));
  filePath[text.size()] = 0;
  return Use([&](XmlDomDocument& doc) { return doc.Load(KvHostPath(text)); });
}

INT CXmlHelperFile::LoadText(std::string_view text) {
  Release();
  return Use([&](XmlDomDocument& doc) { return doc.LoadXml(text); });
}

template <class Read>
INT CXmlHelperFile::Use(Read read) {
  // 1. COM on the thread.
  const HRESULT init = CoInitialize(nullptr);
  // S_FALSE means COM was already initialised on this thread, but it still counts and needs its
  // own CoUninitialize. An error does not count, so this return must not make that call.
  if (init != S_OK && init != S_FALSE) return 0;
  // 2-4. The document, its component and the rule lists; features and
  // macros must be there: a file without them has no rules.
  auto doc = std::make_unique<XmlDomDocument>();
  bool usable = read(*doc);
  if (usable) componentNode = doc->SelectSingleNode(kComponentQuery);
  usable = usable && componentNode;
  if (usable) {
    // The result is ignored because events are optional, as are presets and groups below.
    componentNode.SelectNodes("//helper/events/event", &eventList);
    usable = componentNode.SelectNodes("//helper/features/feature", &featureList) &&
             !featureList.empty() &&
             componentNode.SelectNodes("//helper/macros/macro", &macroList) && !macroList.empty();
  }
  if (usable) {
    componentNode.SelectNodes("//helper/presets/preset", &presetList);
    componentNode.SelectNodes("//helper/groups/group", &groupList);
    document = std::move(doc);
    loaded = 1;
    return 1;
  }
  // 5. A file that cannot be used keeps nothing, and COM is left as found.
  componentNode = {};
  eventList.clear();
  featureList.clear();
  macroList.clear();
  CoUninitialize();
  return 0;
}

INT CXmlHelperFile::FindNodeByName(const XmlDomNodeList& list, LPCWSTR name, XmlDomNode* node) {
  if (node) *node = {};
  if (!name || !node) return 0;
  const std::u16string wanted(name);
  std::string text;
  for (const XmlDomNode& element : list)
    if (NameText(element, &text) && KvNameEquals(KvFromUtf8(text), wanted)) {
      *node = element;
      return 1;
    }
  return 0;
}

INT CXmlHelperFile::FindCase(const XmlDomNode& sw, const char* path, LPCWSTR value,
                             XmlDomNode* node) {
  if (node) *node = {};
  if (!sw || !path || !node) return 0;
  if (!value) {
    XmlDomNodeList first;
    if (!sw.SelectNodes(path, &first)) return 0;
    if (!first.empty()) *node = first.front();
    return 1;
  }
  XmlDomNodeList names;
  if (!sw.SelectNodes(std::string(path) + "//name", &names)) return 0;
  const std::u16string wanted(value);
  // Climbs from a matching name to the direct child of `sw`: for sw/case/names/name it passes
  // `names` and stops at `case`. If the climb runs out without meeting `sw`, the next name is
  // tried. No match still returns 1, with an empty node.
  for (const XmlDomNode& name : names) {
    if (!KvNameEquals(KvFromUtf8(name.Text()), wanted)) continue;
    // The case is the element of the switch that holds the name.
    XmlDomNode element = name.Parent();
    while (element && !(element.Parent() == sw)) element = element.Parent();
    if (element) {
      *node = element;
      return 1;
    }
  }
  return 1;
}

bool HelperFilePathInDriverFolder(LPCWSTR driverFile, LPCWSTR name, std::u16string* path) {
  if (!driverFile || !name || !path) return false;
  const std::u16string_view file(name);
  if (file.empty() || file == u"." || file == u".." ||
      file.find_first_of(u"\\/:") != std::u16string_view::npos)
    return false;
  const std::u16string_view driver(driverFile);
  // The cut keeps the separator: "C:\drivers\3\a.dll" with "b.xml" gives "C:\drivers\3\b.xml".
  const size_t slash = driver.find_last_of(u"\\/");
  if (slash == std::u16string_view::npos) return false;
  *path = std::u16string(driver.substr(0, slash + 1)) + std::u16string(file);
  return true;
}
