// The printer-management set request and its raw job.
#include "toolbox/app/pmlset.h"

#include <string>

#include "toolbox/services/rawsend.h"

std::vector<uint8_t> BuildPmlSetRequest(const PmlObjectId& id, uint32_t value, int length,
                                        int type) {
  // A type of at most 63 keeps the word within 16 bits: 63 x 1024 + 4 = 64516.
  if (id.fLength > sizeof id.fLevels || length < 0 || length > 4 || type < 0 || type > 63)
    return {};
  std::vector<uint8_t> request(&id.fZero, &id.fZero + 2 + id.fLength);
  // Type 8 with length 4 gives 8196, sent as 0x20 0x04.
  const int word = type * 1024 + length;
  request.push_back(static_cast<uint8_t>(word >> 8));
  request.push_back(static_cast<uint8_t>(word & 0xFF));
  // Only the low bytes are kept: 0x1234 with length 1 sends 0x34, and length 0 sends none.
  for (int i = length - 1; i >= 0; --i)
    request.push_back(static_cast<uint8_t>((value >> (8 * i)) & 0xFF));
  // The count covers "PML ", the 0x04 and the request.
  const std::string header = "\x1b&b" + std::to_string(5 + request.size()) + "WPML \x04";
  // The header goes in last because its count depends on the finished request: six levels and four
  // value bytes make 14, so 19.
  request.insert(request.begin(), header.begin(), header.end());
  return request;
}

int SendPmlSetRequest(const char* printer, const PmlObjectId& id, uint32_t value, int length,
                      int type) {
  const std::vector<uint8_t> job = BuildPmlSetRequest(id, value, length, type);
  if (job.empty() || !printer) return 0;
  return SendRawJob(printer, job.data(), static_cast<DWORD>(job.size())) ? 1 : 0;
}
