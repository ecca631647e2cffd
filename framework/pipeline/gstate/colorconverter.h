// The job's colour converters: red, green and blue bytes to the device
// value in the low byte. The linear coefficients and the five tables are
// process-wide; the last load wins.
#pragma once

#include <cstdint>

uint16_t DefaultColorConverter(uint8_t red, uint8_t green, uint8_t blue);
uint16_t LinearColorConverter(uint8_t red, uint8_t green, uint8_t blue);
uint16_t TableColorConverter(uint8_t red, uint8_t green, uint8_t blue);
// Four bytes s, a, b, c; shorter data leaves the coefficients as they were
// and answers false.
bool LoadLinearColorCoefficients(const uint8_t* data, uint32_t length);
// Five tables of 256 bytes, T1 to T5; shorter data leaves them as they were
// and answers false.
bool LoadColorTables(const uint8_t* data, uint32_t length);
