/*
 * Installs the test factory as the process's instance and answers clock and version queries from
 * its stored fields. Null outputs are skipped, and a failing clock writes nothing.
 */
#include "testing/testosfactory.h"

TestOSFactory* TestOSFactory::Install() {
  auto* factory = new TestOSFactory();
  SetInstance(factory);
  return factory;
}

int32_t TestOSFactory::GetTimes(OsDateTime* local, OsDateTime* shifted, int32_t* bias) {
  if (fClockFails) return 0;
  if (local) *local = fLocal;
  if (shifted) *shifted = fShifted;
  if (bias) *bias = fBias;
  return 1;
}

int32_t TestOSFactory::GetOsVersion(OsVersionRecord* record) {
  if (record) *record = fVersion;
  return 1;
}
