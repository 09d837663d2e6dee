#include "soft_rules.h"

namespace tesmira::soft {

Extended PropagateNaN(const Extended& x, std::uint16_t& status) {
  if (Classify(x) == Kind::kSignalingNaN) status |= x87::kStatusInvalid;
  return Quiet(x);
}

Extended PropagateNaN(const Extended& a, Kind ka, const Extended& b, Kind kb,
                      std::uint16_t& status) {
  if (ka == Kind::kSignalingNaN || kb == Kind::kSignalingNaN) status |= x87::kStatusInvalid;
  if (!IsNaN(kb)) return Quiet(a);
  if (!IsNaN(ka)) return Quiet(b);
  // Two NaNs: a quiet one wins over a signalling one, else the larger significand; of two equal
  // significands the positive one.
  if (ka != kb) return ka == Kind::kQuietNaN ? a : b;
  if (a.significand != b.significand) return Quiet(b.significand > a.significand ? b : a);
  return Quiet(a.Negative() ? b : a);
}

}  // namespace tesmira::soft
