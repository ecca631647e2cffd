// The frame of a PCL XL session: stream header, session and data source,
// vendor-unique commands, page end, manual-duplex break and pass-through.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "framework/pdl/pclxl/xlstream.h"

// The driver's file version that the stream header announces.
struct XLFileVersion {
  unsigned major = 4, minor = 2, build = 1, revision = 8;
};

// The comment of the stream header: empty when plain; else a space and the
// copyright notice, then either the tail of `versionText` from its last
// semicolon (when one stands before its last character) or " Version a.b.c.d".
std::string XLHeaderComment(bool plain, const std::optional<std::string>& versionText,
                            const XLFileVersion& version = {});

struct XLProtocol {
  uint16_t protocolClass = 2;
  uint16_t revision = 0;
};

// The protocol to announce: class 2.0 when the job forces it (flag bit 0x2000)
// or either configured value is missing; else the configured class and revision.
XLProtocol XLChooseProtocol(uint32_t jobFlags, const std::optional<uint16_t>& configuredClass,
                            const std::optional<uint16_t>& configuredRevision);

// True when `announced` is at least class.revision.
bool XLSupportsProtocol(const XLProtocol& announced, uint16_t protocolClass, uint16_t revision);

// The header line with the protocol and comment.
void XLWriteHeader(XLStream& s, const XLProtocol& protocol, const std::string& comment);

// BeginSession (units per inch, measure inch, errors to back channel and page)
// and OpenDataSource (default source, binary low byte first).
void XLWriteSessionStart(XLStream& s, uint16_t xResolution, uint16_t yResolution);

// CloseDataSource and EndSession.
void XLWriteSessionEnd(XLStream& s);

// VendorUnique with the given extension and, when given, VUAttr1.
void XLWriteVendorUnique(XLStream& s, uint32_t extension, std::optional<uint8_t> attr1);

// The 126 bytes of the manual-duplex break: a 120-byte comment.
void XLWriteManualDuplexBreak(XLStream& s);
