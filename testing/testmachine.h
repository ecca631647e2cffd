// A fresh simulated machine for one test: a temporary KV_MACHINE_DIR that is
// removed again, and a reset machine.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/win32/registry/machine.h"

class KvFreshMachine {
 public:
  KvFreshMachine() {
    char pattern[] = "/tmp/kvmachine-XXXXXX";
    const char* dir = ::mkdtemp(pattern);
    fDir = dir ? dir : "";
    ::setenv("KV_MACHINE_DIR", fDir.c_str(), 1);
    KvMachine::Get().Reset();
  }
  ~KvFreshMachine() {
    ::unsetenv("KV_MACHINE_DIR");
    KvMachine::Get().Reset();
    std::error_code ec;
    std::filesystem::remove_all(fDir, ec);
  }
  KvFreshMachine(const KvFreshMachine&) = delete;
  KvFreshMachine& operator=(const KvFreshMachine&) = delete;

  const std::string& Dir() const { return fDir; }

 private:
  std::string fDir;
};
