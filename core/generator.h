// The program's one pseudo-random generator, shared by the random operand and the marquee.
#pragma once

#include <cstdint>

namespace tesmira {

extern std::uint32_t GeneratorSeed;

// Seeds from the low 32 bits of the monotonic clock's nanoseconds. Called once, at start-up.
void SeedGenerator();
// Advances the seed and returns floor(seed * n / 2^32), 0 ... n - 1, for n > 0.
std::int32_t RandomInt(std::int32_t n);
// Advances the seed and returns seed * 2^-32: exact, 0 <= value < 1.
double RandomFraction();

}  // namespace tesmira
