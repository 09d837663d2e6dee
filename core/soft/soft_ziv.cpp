// How often the transcendental instructions went past their first precision.
#include "soft_ziv.h"

#include <atomic>
#include <cstdint>

#include "soft_transcendental.h"

namespace tesmira::soft {

namespace path_counts {
std::atomic<std::uint64_t> calls{0};
std::atomic<std::uint64_t> accurate{0};
std::atomic<std::uint64_t> undecided{0};
}  // namespace path_counts

PathCounts TakePathCounts() {
  PathCounts c;
  c.calls = path_counts::calls.exchange(0, std::memory_order_relaxed);
  c.accurate = path_counts::accurate.exchange(0, std::memory_order_relaxed);
  c.undecided = path_counts::undecided.exchange(0, std::memory_order_relaxed);
  return c;
}

}  // namespace tesmira::soft
