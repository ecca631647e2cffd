// Splits a spooled job into its PJL header, PCL XL stream and PJL trailer,
// for tests that read a whole job.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct KvJobStream {
  bool ok = false;
  std::string header;       // from the first UEL up to and with ENTER LANGUAGE's line
  std::vector<uint8_t> xl;  // the PCL XL stream
  std::string trailer;      // from the UEL after the stream
};

inline KvJobStream KvSplitJob(const std::vector<uint8_t>& bytes) {
  KvJobStream job;
  const std::string all(bytes.begin(), bytes.end());
  const std::string uel = "\x1b%-12345X";
  if (all.rfind(uel, 0) != 0) return job;
  size_t enter = all.find("@PJL ENTER LANGUAGE=");
  if (enter == std::string::npos) return job;
  size_t stream = all.find('\n', enter);
  if (stream == std::string::npos) return job;
  ++stream;
  size_t trailer = all.find(uel, stream);
  if (trailer == std::string::npos) return job;
  job.header = all.substr(0, stream);
  job.xl.assign(bytes.begin() + static_cast<std::ptrdiff_t>(stream),
                bytes.begin() + static_cast<std::ptrdiff_t>(trailer));
  job.trailer = all.substr(trailer);
  job.ok = true;
  return job;
}
