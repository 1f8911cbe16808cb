#pragma once

#include <cstdint>
#include <string>

// Numbers of ADM attribute values and element texts, read in the C locale
// whatever the process locale is. Failures throw InvalidDocumentFormat;
// characters after the number are ignored.
namespace sphyr_storage_adm {

// "Expecting a floating point number" or "Floating point number out of range".
double parseDouble(const char* text);
// The same for a text whose length is known, sparing the search for its end.
double parseDouble(const std::string& text);
// "Expecting integer value" or "Integer value out of range".
std::int32_t parseInt(const char* text);

// Base-10 read of a signed 32-bit value: a number beyond the range gives the
// nearest range end. end is set past the last character read (to text when
// nothing was read).
std::int32_t parseInt32Clamped(const char* text, const char*& end);

// The nearest float: a finite value beyond the float range gives the largest
// float of its sign; infinities and NaN stay what they are.
float narrowToFloat(double value);

}  // namespace sphyr_storage_adm
