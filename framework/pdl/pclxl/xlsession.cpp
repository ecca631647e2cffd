// Session framing of the PCL XL stream.
//
// Manual-duplex break bytes: 0xC8 0xC0 0x78 (ubyte array, 8-bit length 120),
// 120 x 0x48, 0xF8 0x81 (CommentData), 0x47 (Comment).
#include "framework/pdl/pclxl/xlsession.h"

#include <cstdio>

#include "framework/pdl/pclxl/xlattributes.h"
#include "framework/pdl/pclxl/xldatatypes.h"
#include "framework/pdl/pclxl/xlencoders.h"
#include "framework/pdl/pclxl/xlenums.h"
#include "framework/pdl/pclxl/xloperators.h"

namespace {

constexpr char kNotice[] = " Copyright Kelvane Corporation. All rights reserved.";
// Must stay within 255, because the array length is written as a single byte.
constexpr uint8_t kDuplexCommentLength = 120;
constexpr uint8_t kDuplexCommentByte = 0x48;

}  // namespace

// A given version text replaces the numeric version completely, even when it has no usable
// semicolon and adds nothing to the notice.
std::string XLHeaderComment(bool plain, const std::optional<std::string>& versionText,
                            const XLFileVersion& version) {
  if (plain) return std::string();
  std::string comment(kNotice);
  if (versionText) {
    const std::string& t = *versionText;
    size_t first = t.find(';');
    // The first semicolon decides whether there is a tail, but the last one marks where it starts,
    // and the semicolon itself is kept: "a;b;c" adds " ;c", while "abc;" adds nothing.
    if (first != std::string::npos && first + 1 < t.size()) {
      comment += ' ';
      comment += t.substr(t.rfind(';'));
    }
    return comment;
  }
  // Four 32-bit numbers of up to ten digits, three dots, the nine-character prefix and the
  // terminator need 53 bytes, so nothing is cut off.
  char buf[64];
  std::snprintf(buf, sizeof buf, " Version %u.%u.%u.%u", version.major, version.minor,
                version.build, version.revision);
  return comment + buf;
}

XLProtocol XLChooseProtocol(uint32_t jobFlags, const std::optional<uint16_t>& configuredClass,
                            const std::optional<uint16_t>& configuredRevision) {
  // Class and revision are taken together or not at all, so a configured class is never paired
  // with a default revision.
  if ((jobFlags & 0x2000) != 0 || !configuredClass || !configuredRevision) return XLProtocol{};
  return XLProtocol{*configuredClass, *configuredRevision};
}

// The revision counts only when the classes are equal: 3.0 supports 2.1, but 2.0 does not.
bool XLSupportsProtocol(const XLProtocol& announced, uint16_t protocolClass, uint16_t revision) {
  return announced.protocolClass > protocolClass ||
         (announced.protocolClass == protocolClass && announced.revision >= revision);
}

void XLWriteHeader(XLStream& s, const XLProtocol& protocol, const std::string& comment) {
  XLWriteStreamHeader(s, protocol.protocolClass, protocol.revision, comment.data(),
                      static_cast<uint32_t>(comment.size()));
}

void XLWriteSessionStart(XLStream& s, uint16_t xResolution, uint16_t yResolution) {
  XLBeginSession(s, xResolution, yResolution, kXLInch, kXLBackChAndErrPage);
  XLOpenDataSource(s, kXLDefaultDataSource, kXLBinaryLowByteFirst);
}

// Closes in the reverse order of XLWriteSessionStart, as the data source lies inside the session.
void XLWriteSessionEnd(XLStream& s) {
  XLCloseDataSource(s);
  XLEndSession(s);
}

void XLWriteVendorUnique(XLStream& s, uint32_t extension, std::optional<uint8_t> attr1) {
  if (s.fStatus != kXLNoError) return;
  // Each value comes before the attribute that names it, and the operator follows its whole
  // attribute list.
  XLWriteUInt32(s, extension);
  XLWriteAttribute(s, kXLAttrVUExtension);
  if (attr1) {
    XLWriteUByte(s, *attr1);
    XLWriteAttribute(s, kXLAttrVUAttr1);
  }
  XLWriteOperator(s, kXLOpVendorUnique);
}

void XLWriteManualDuplexBreak(XLStream& s) {
  if (s.fStatus != kXLNoError) return;
  uint8_t comment[kDuplexCommentLength];
  for (uint8_t& b : comment) b = kDuplexCommentByte;
  // The array header is written raw, ahead of the data: three bytes here, 120 of comment, two for
  // the attribute and one for the operator make 126.
  const uint8_t head[3] = {kXLUByteArray, kXLUByte, kDuplexCommentLength};
  XLWriteRawBytes(s, head, sizeof head);
  XLWriteRawBytes(s, comment, sizeof comment);
  XLWriteAttribute(s, kXLAttrCommentData);
  XLWriteOperator(s, kXLOpComment);
}
