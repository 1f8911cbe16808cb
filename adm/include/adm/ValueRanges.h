#pragma once

#include <cstdint>
#include <utility>

// The ranges that object block values are checked against in validation mode,
// and the channel count and sample rates a master may have. The bounds are
// also printed in the validation messages.
namespace sphyr_storage_adm {

std::pair<double, double> unitRange();
std::pair<double, double> positionRange();
std::pair<std::uint32_t, std::uint32_t> importanceRange();
std::uint64_t maxChannelCount();

inline constexpr double supportedSampleRates[] = {48000.0, 96000.0};

// Both false for NaN.
bool isInUnitRange(double x);
bool isInPositionRange(double x);
// A negative importance, taken as unsigned, fails.
bool isValidImportance(std::uint32_t x);
bool isCartesianFlag(bool b);
bool isValidChannelCount(std::uint64_t n);
// Exact comparison with supportedSampleRates.
bool isSupportedSampleRate(double rate);

}  // namespace sphyr_storage_adm
