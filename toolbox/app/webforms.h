// The pages that post the printer's information to the maker's web
// services: their check values, the temporary pages they are written to,
// and the web-analysis form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct PrinterPortInfo;

// One CRC step over the byte's eight bits, lowest first.
uint16_t Crc16Update(uint16_t crc, uint8_t byte, uint16_t polynomial);
// CRC-16/ARC of the text (polynomial 0xA001 reflected, start 0); -1 for an
// empty text or a CRC of 0.
int32_t ComputeCheckValue(const char* text, size_t length);
// The check field's text: the low 16 bits of the check value in lower-case
// hexadecimal ("ffff" for -1).
std::string CheckText(std::string_view upperCased);

// A new page "KVW<n>.htm" in the user's temporary folder, created
// exclusively under a name no file has (readable and writable by the user
// only), its path in `path`; false without a folder or a page. Every page
// made is deleted by DeleteTemporaryPages.
bool CreateTemporaryPage(char* path, size_t size);
// The same for any file "<prefix><n>.<extension>"; with `deleteAtExit`
// DeleteTemporaryPages deletes it too.
bool CreateTemporaryFile(char* path, size_t size, const char* prefix, const char* extension,
                         bool deleteAtExit);
// Writes the page's text as a text-mode stream would (each line feed as
// CR LF); false without a path.
bool WriteTemporaryPage(const char* path, std::string_view text);
// Deletes every page this process made (at the toolbox's exit).
void DeleteTemporaryPages();

// The web-analysis form over the records of queries 109 (240 bytes), 136
// (262), 138 (514) and 117 (200) and the printer's record, each optional:
// 1 with the page's path in `path`, 0 without a page.
int WriteWebAnalysisForm(const uint8_t* hardware, const uint8_t* deviceId,
                         const uint8_t* counterBlock, const PrinterPortInfo* printer,
                         const uint8_t* engine, char* path, size_t size);

// The host of a web service: the toolbox key's text value `setting` when
// it is a host name (letters, digits, '.', '-' and ':' only), else
// `fallback`.
std::string ToolboxServiceHost(const char* setting, const char* fallback);
// The web services whose hosts are machine settings under the toolbox key.
enum class WebService { kUsageReport, kSupport, kSupplyOrder };
// "https://" + the service's host (the toolbox key's "UsageHost",
// "SupportHost" or "SuppliesHost": letters, digits, '.', '-' and ':' only;
// else the default under kelvane.example) + the service's path.
std::string WebServiceAddress(WebService service);

// The usage form posting the printer-information document as
// "XML_string" to `address`, opened in the browser: false when the
// document cannot be read (no page is opened).
bool OpenUsageForm(const std::string& address);
// The Quickaid support page and its disclaimer page; the support page is
// opened when the document can be read.
bool OpenSupportForm();
// The order-supplies page posting the printer and supplies sections as
// "XMLSupplies", with its disclaimer page.
bool OpenSupplyOrderForm();
// The disclaimer page, its strings read with at most `limit` characters;
// its path in `path`. False without a page.
bool WriteDisclaimerPage(char* path, size_t size, int limit);
// The "XMLSupplies" value of a printer-information document: empty when a
// section it takes is missing.
std::string SupplySections(const std::string& document);
