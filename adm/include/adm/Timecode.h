#pragma once

#include <cstdint>
#include <string>

// ADM timecodes: read as hh:mm:ss, one of ',' '.' ':' ';', and a fraction of
// 2 to 5 digits; written as "%02u:%02u:%02u.%05u" in units of 10 microseconds,
// below 24 hours. Failures throw InvalidTimecodeFormat. Independent of the
// process locale.
namespace sphyr_storage_adm {

void parseTimecode(const char* text, std::uint32_t& hours, std::uint32_t& minutes, std::uint32_t& seconds,
                   std::uint32_t& microseconds);
// "" gives 0.0.
double timecodeToSeconds(const std::string& text);
// Rounded to the nearest sample; "" gives 0, and so does a product that no
// sample count can hold (a negative, NaN, infinite or too large one).
std::uint64_t timecodeToSamples(const std::string& text, double sampleRate);
// The same rounding for a time already read as seconds: timecodeToSamples of
// a text is secondsToSamples of its timecodeToSeconds.
std::uint64_t secondsToSamples(double seconds, double sampleRate);
// Rounded to the nearest unit; a rate of 0, or a time that is negative or of
// 24 hours or more, throws "Timecode value is past 24 hours boundary.".
std::string samplesToTimecode(std::uint64_t samples, double sampleRate);
std::string secondsToTimecode(double seconds);

}  // namespace sphyr_storage_adm
