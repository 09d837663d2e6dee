#include "generator.h"

#include <time.h>

namespace tesmira {

std::uint32_t GeneratorSeed = 0;

namespace {

void Advance() {
  GeneratorSeed = GeneratorSeed * 0x08088405u + 1u;
}

}  // namespace

void SeedGenerator() {
  // The monotonic clock is always there on Linux; the seed stays as it is if it were not.
  timespec now{};
  if (clock_gettime(CLOCK_MONOTONIC, &now) == 0)
    GeneratorSeed =
        static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000000000u +
                                   static_cast<std::uint64_t>(now.tv_nsec));
}

std::int32_t RandomInt(std::int32_t n) {
  Advance();
  return static_cast<std::int32_t>(
      (static_cast<std::uint64_t>(GeneratorSeed) * static_cast<std::uint32_t>(n)) >> 32);
}

double RandomFraction() {
  Advance();
  return static_cast<double>(GeneratorSeed) * 0x1p-32;
}

}  // namespace tesmira
