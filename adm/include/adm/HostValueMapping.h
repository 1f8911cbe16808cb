#pragma once

#include <cstdint>

// The block values of ADM and the host's control state, each conversion
// beside its inverse. The host places positions on 0 to 1 with the front at
// y 0, keeps gain in dB, ramps in samples and zone exclusion as a zone mask;
// ADM places them on -1 to 1 with the front at y +1, keeps gain linear, ramps
// in seconds and zone exclusion as a zone selection. The marker -1000 passes
// both ways unclamped, so a host x of -499.5 is written as -1000 again.
namespace sphyr_storage_adm {

// ADM x, clamped to [-1, 1], as the host's 0 to 1.
float positionXToHost(double admX);
// Host x as ADM's -1 to 1, clamped.
double positionXToAdm(float hostX);

// ADM y, clamped to [-1, 1]: ADM's front (+1) is the host's 0.
float positionYToHost(double admY);
double positionYToAdm(float hostY);

// Z is the same on both sides, clamped to [-1, 1].
float positionZToHost(double admZ);
double positionZToAdm(float hostZ);

// Object size, clamped to [0, 1] both ways.
float sizeToHost(double admSize);
double sizeToAdm(float hostSize);

// Linear gain as dB (minus infinity for none, a negative gain or NaN) and back
// (minus infinity gives 0), in single precision.
float linearToDb(float gain);
float dbToLinear(float gainDb);

// Seconds as samples rounded to the nearest, keeping the low 32 bits; a length
// that no sample count can hold (negative, NaN, infinite, 2^64 or more) gives 0.
std::uint32_t interpolationLengthToHost(double seconds, double sampleRate);
double interpolationLengthToAdm(std::uint32_t samples, double sampleRate);

// The zone mask of a zone selection (0 for the no-zone selection and any
// other index) and back (the no-zone selection for any mask that is not a
// selection's).
std::uint32_t zoneMaskFromIndex(std::uint32_t zoneIndex);
int zoneIndexFromMask(const std::uint32_t& zoneMask);

}  // namespace sphyr_storage_adm
