#include "soft_rules.h"

namespace tesmira::soft {

namespace {

constexpr std::uint64_t kQuietBit = 1ULL << 62;

Extended Quieted(const Extended& x) {
  return Extended{x.significand | kQuietBit, x.sign_exponent};
}

}  // namespace

Extended PropagateNaN(const Extended& x, std::uint16_t& status) {
  if (Classify(x) == Kind::kSignalingNaN) status |= kInvalid;
  return Quieted(x);
}

Extended PropagateNaN(const Extended& a, Kind ka, const Extended& b, Kind kb,
                      std::uint16_t& status) {
  if (ka == Kind::kSignalingNaN || kb == Kind::kSignalingNaN) status |= kInvalid;
  if (!IsNaN(kb)) return Quieted(a);
  if (!IsNaN(ka)) return Quieted(b);
  // Two NaNs: a quiet one wins over a signalling one, else the larger significand; of two equal
  // significands the positive one.
  if (ka != kb) return ka == Kind::kQuietNaN ? a : b;
  if (a.significand != b.significand) return Quieted(b.significand > a.significand ? b : a);
  return Quieted(a.Negative() ? b : a);
}

}  // namespace tesmira::soft
