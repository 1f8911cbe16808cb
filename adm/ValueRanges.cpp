/*
 * The range checks call the bound functions instead of repeating the numbers, so changing a bound
 * moves its check too. Both ends count as inside: 1.0 passes as a unit value and 128 channels are
 * accepted.
 */
#include "adm/ValueRanges.h"

namespace sphyr_storage_adm {

std::pair<double, double> unitRange() {
    return {0.0, 1.0};
}

std::pair<double, double> positionRange() {
    return {-1.0, 1.0};
}

std::pair<std::uint32_t, std::uint32_t> importanceRange() {
    return {0, 10};
}

std::uint64_t maxChannelCount() {
    return 128;
}

bool isInUnitRange(double x) {
    return x >= unitRange().first && x <= unitRange().second;
}

bool isInPositionRange(double x) {
    return x >= positionRange().first && x <= positionRange().second;
}

bool isValidImportance(std::uint32_t x) {
    // The lower bound of 0 needs no test while x is unsigned; raising it would need one here.
    return x <= importanceRange().second;
}

bool isCartesianFlag(bool b) {
    return b;
}

bool isValidChannelCount(std::uint64_t n) {
    return n <= maxChannelCount();
}

bool isSupportedSampleRate(double rate) {
    for (double supported : supportedSampleRates)
        if (rate == supported) return true;
    return false;
}

}  // namespace sphyr_storage_adm
