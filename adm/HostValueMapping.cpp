/*
 * Converts block values one at a time between the ADM and host scales, keeping no state. The
 * position and size functions clamp their values but let the marker past; the gain, ramp and zone
 * functions treat values outside their domain in their own ways. Position arithmetic runs in
 * double and is narrowed to float only for the host.
 */
#include "adm/HostValueMapping.h"

#include "adm/Timecode.h"
#include "adm/ZonePresets.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sphyr_storage_adm {

namespace {

constexpr double kUnclampedMarker = -1000.0;

// Reading clamps in double precision; NaN passes.
double clampCoordinateToHost(double value) {
    if (value == kUnclampedMarker) return value;
    return std::clamp(value, -1.0, 1.0);
}

// Writing clamps to [low, 1]; NaN becomes low.
double clampToAdm(double value, double low) {
    // The argument order matters: std::max returns its first argument when the comparison with NaN
    // fails, so low has to come first.
    if (value == kUnclampedMarker) return value;
    return std::min(1.0, std::max(low, value));
}

}  // namespace

float positionXToHost(double admX) {
    return static_cast<float>(clampCoordinateToHost(admX) * 0.5 + 0.5);
}

double positionXToAdm(float hostX) {
    return clampToAdm(2.0 * (static_cast<double>(hostX) - 0.5), -1.0);
}

float positionYToHost(double admY) {
    // The marker gives 0.5 + 500 = 500.5 here, and positionYToAdm turns that back into -1000.
    return static_cast<float>(0.5 - clampCoordinateToHost(admY) * 0.5);
}

double positionYToAdm(float hostY) {
    return clampToAdm(2.0 * (0.5 - static_cast<double>(hostY)), -1.0);
}

float positionZToHost(double admZ) {
    return static_cast<float>(clampCoordinateToHost(admZ));
}

double positionZToAdm(float hostZ) {
    return clampToAdm(static_cast<double>(hostZ), -1.0);
}

float sizeToHost(double admSize) {
    // Values far outside the float range clamp to the same ends; converting
    // only values near the range keeps the conversion defined.
    if (admSize > 2.0) return 1.0f;
    // The bound lies well below the marker, so that -1000 still reaches the test for it.
    if (admSize < -2000.0) return 0.0f;
    const float size = static_cast<float>(admSize);
    if (size == static_cast<float>(kUnclampedMarker)) return size;
    return std::clamp(size, 0.0f, 1.0f);
}

double sizeToAdm(float hostSize) {
    return clampToAdm(hostSize, 0.0);
}

float linearToDb(float gain) {
    // Written as a negation so that NaN, for which gain > 0 is false, lands here too.
    if (!(gain > 0.0f)) return -std::numeric_limits<float>::infinity();
    return 20.0f * std::log10(gain);
}

float dbToLinear(float gainDb) {
    if (std::isinf(gainDb) && gainDb < 0.0f) return 0.0f;
    return std::pow(10.0f, gainDb / 20.0f);
}

std::uint32_t interpolationLengthToHost(double seconds, double sampleRate) {
    return static_cast<std::uint32_t>(secondsToSamples(seconds, sampleRate));
}

double interpolationLengthToAdm(std::uint32_t samples, double sampleRate) {
    return static_cast<double>(samples) / sampleRate;
}

std::uint32_t zoneMaskFromIndex(std::uint32_t zoneIndex) {
    return zoneSelection(zoneIndex).zoneMask;
}

int zoneIndexFromMask(const std::uint32_t& zoneMask) {
    // The first match wins should two selections share a mask.
    for (const ZoneSelection& selection : zoneSelections)
        if (selection.zoneMask == zoneMask) return static_cast<int>(selection.index);
    return static_cast<int>(kNoZoneSelection);
}

}  // namespace sphyr_storage_adm
