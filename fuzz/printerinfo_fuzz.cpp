// Arbitrary setter texts and adds through the printer-information
// document: whatever the texts hold, the document's text is well-formed XML
// that an independent parser reads back to the same texts; and the autosend
// mark on an arbitrary text changes exactly the bytes after the first tag.
//
// Input: byte 0 picks the usage key's "Enabled" (none, "1", "0", "1234");
// then steps of (operation, length, length bytes of text). Text bytes are
// printable ASCII, '&', '<' and '>' included (the document is ANSI without
// a declaration, so other bytes are outside what a parser may assume).
// Operation 255 ends the steps; the rest of the input is the autosend text.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/win32/ansi/ansicodec.h"
#include "platform/win32/registry/registry.h"
#include "toolbox/app/printerinfodocument.h"
#include "toolbox/app/printerinfofile.h"

namespace {

std::string Printable(const uint8_t* p, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char>(0x20 + p[i] % 95);
  return s;
}

// Texts of the elements of one name, in document order.
void Collect(xmlNode* node, std::map<std::string, std::vector<std::string>>& out) {
  for (; node; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    xmlNode* child = node->children;
    bool leaf = true;
    for (xmlNode* c = child; c; c = c->next)
      if (c->type == XML_ELEMENT_NODE) leaf = false;
    if (leaf) {
      xmlChar* content = xmlNodeGetContent(node);
      out[reinterpret_cast<const char*>(node->name)].push_back(
          content ? reinterpret_cast<const char*>(content) : "");
      xmlFree(content);
    }
    Collect(child, out);
  }
}

void SetEnabled(uint8_t pick) {
  const std::u16string key = KvAnsiToWide(kUsageKey);
  HKEY k = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                      nullptr) != ERROR_SUCCESS)
    std::abort();
  static const char16_t* const kValues[] = {nullptr, u"1", u"0", u"1234"};
  const char16_t* v = kValues[pick % 4];
  if (v)
    RegSetValueExW(k, u"Enabled", 0, REG_SZ, reinterpret_cast<const BYTE*>(v),
                   static_cast<DWORD>(2 * (std::char_traits<char16_t>::length(v) + 1)));
  else
    RegDeleteValueW(k, u"Enabled");
  RegCloseKey(k);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  SetEnabled(data[0]);
  size_t at = 1;
  CPrinterInfoDocument doc;
  std::map<std::string, std::string> fields;  // element name: the last text set
  std::map<std::string, std::vector<std::string>> items;
  size_t users = 0, apps = 0, sizes = 0, types = 0;
  while (at + 2 <= size && data[at] != 255) {
    const uint8_t op = data[at] % 16;
    const size_t n = std::min<size_t>(data[at + 1], size - at - 2);
    const std::string text = Printable(data + at + 2, n);
    const int32_t number = static_cast<int32_t>(n * 2654435761u);
    at += 2 + n;
    using Setter = void (CPrinterInfoDocument::*)(std::string);
    static const std::pair<const char*, Setter> kSetters[] = {
        {"Product_Name", &CPrinterInfoDocument::SetProductName},
        {"Printer_Name", &CPrinterInfoDocument::SetPrinterName},
        {"Printer_Number", &CPrinterInfoDocument::SetPrinterNumber},
        {"Serial_Number", &CPrinterInfoDocument::SetSerialNumber},
        {"Firmware_Datecode", &CPrinterInfoDocument::SetFirmwareDatecode},
        {"Service_ID", &CPrinterInfoDocument::SetServiceId},
        {"Language", &CPrinterInfoDocument::SetLanguage},
        {"Country", &CPrinterInfoDocument::SetCountry},
        {"Access_Method", &CPrinterInfoDocument::SetAccessMethod},
    };
    if (op < 9) {
      (doc.*kSetters[op].second)(text);
      fields[kSetters[op].first] = text;
      continue;
    }
    switch (op) {
      case 9:
        doc.AddUser(number, text);
        if (users++ < 6) items["User_ID"].push_back(text);
        break;
      case 10:
        doc.AddApplication(number, text);
        if (apps++ < 10) items["Application_ID"].push_back(text);
        break;
      case 11:
        doc.AddMediaSize(number, text, -number);
        if (sizes++ < 5) items["Size"].push_back(text);
        break;
      case 12:
        doc.AddMediaType(number, text, number);
        if (types++ < 6) items["Type"].push_back(text);
        break;
      case 13:
        doc.AddCartridge(number, text, text, text, text, number, -number);
        doc.AddCartridgeUsage(number, text, text, number / 7.0);
        break;
      case 14:
        doc.AddPrinthead(number, text, text, text);
        doc.AddTray(number, text);
        break;
      default:
        doc.SetTotalPageCount(number);
        doc.PrinterMemoryMB = -number;
        doc.JobTypeCount[n % 3] = number;
        doc.TrayPageCount[n % 2] = number;
        if (n % 5 == 0) doc.SetDuplexerInstalled();
    }
  }
  const std::string xml = doc.ToXml();
  xmlDocPtr parsed = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "ugt.xml", nullptr,
                                   XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!parsed) std::abort();
  std::map<std::string, std::vector<std::string>> read;
  Collect(xmlDocGetRootElement(parsed), read);
  xmlFreeDoc(parsed);
  for (const auto& [name, text] : fields) {
    const auto& got = read[name];
    if (got.empty() || got.back() != text) std::abort();
  }
  for (const auto& [name, texts] : items)
    if (read[name] != texts) std::abort();

  // The autosend mark: the rest of the input, any bytes.
  if (at < size) ++at;
  std::string text(reinterpret_cast<const char*>(data) + at, size - at);
  const std::string before = text;
  MarkAutosend(text);
  const size_t tag = before.find("<Autosend>");
  if (tag == std::string::npos) {
    if (text != before) std::abort();
  } else {
    const size_t cut = tag + 10;
    const std::string inserted = text.substr(cut, text.size() - before.size());
    if (inserted != "enabled" && inserted != "disabled") std::abort();
    if (text.compare(0, cut, before, 0, cut) != 0 ||
        text.substr(cut + inserted.size()) != before.substr(cut))
      std::abort();
  }
  return 0;
}
