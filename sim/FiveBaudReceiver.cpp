#include "sim/FiveBaudReceiver.h"

#include <algorithm>

#include "sim/TimedEcu.h"

namespace sim {

namespace {
constexpr int kBitMs = 200;
constexpr int kAddressBits = 8;
constexpr int kFrameBits = kAddressBits + 2;  // start bit, address, stop bit
// A start bit cut short by a tester held up for up to 100 ms, with a margin.
constexpr int kMinStartBitMs = 80;
// The longest one edge may come late (three quarters of a bit): a tester held up for 100 ms, with
// a margin.
constexpr int kMaxHeldUpMs = 150;

int64_t Ms(double ms) {
  return TimedEcuModel::Ms(ms);
}

// The bits at whose start the line changes for `address`: low for the start bit, the address
// least significant bit first (low for 0), high for the stop bit.
std::vector<int> EdgeBits(uint8_t address) {
  std::vector<int> bits{0};
  bool low = true;
  for (int bit = 1; bit < kFrameBits; ++bit) {
    const bool bitLow = bit <= kAddressBits && (address & (1 << (bit - 1))) == 0;
    if (bitLow == low) continue;
    bits.push_back(bit);
    low = bitLow;
  }
  return bits;
}
}  // namespace

bool FiveBaudReceiver::Add(int64_t at, bool low) {
  if (!edges_.empty() && edges_.back().low == low) return false;  // no change of level
  edges_.push_back({at, low});
  return true;
}

void FiveBaudReceiver::OnLow(int64_t at) {
  if (!start_) {
    start_ = at;
    edges_.clear();
  }
  Add(at, true);
}

std::optional<int64_t> FiveBaudReceiver::OnHigh(int64_t at) {
  if (!start_ || !Add(at, false) || edges_.size() != 2) return std::nullopt;
  const int64_t low = at - *start_;
  if (low < Ms(kMinStartBitMs)) start_.reset();
  return low;
}

std::optional<int64_t> FiveBaudReceiver::DecodeTime() const {
  if (!start_) return std::nullopt;
  return *start_ + Ms(kBitMs * kFrameBits);
}

std::optional<int64_t> FiveBaudReceiver::HeldUpFor(uint8_t address) const {
  const std::vector<int> bits = EdgeBits(address);
  if (bits.size() != edges_.size()) return std::nullopt;
  // Each edge less its place in the frame; the tester's moment is at most the least of these.
  std::vector<int64_t> late;
  for (size_t i = 0; i < bits.size(); ++i)
    late.push_back(edges_[i].at - Ms(bits[i] * kBitMs));
  const int64_t moment = *std::min_element(late.begin(), late.end());
  int64_t heldUp = 0;
  for (int64_t at : late) {
    if (at - moment > Ms(kMaxHeldUpMs)) return std::nullopt;
    heldUp += at - moment;
  }
  return heldUp;
}

std::optional<FiveBaudAddress> FiveBaudReceiver::Decode() {
  if (!start_) return std::nullopt;
  const int64_t start = *start_;
  start_.reset();
  std::optional<FiveBaudAddress> read;
  int64_t leastHeldUp = 0;
  for (int address = 0; address <= 0xFF; ++address) {
    const std::optional<int64_t> heldUp = HeldUpFor(static_cast<uint8_t>(address));
    if (!heldUp || (read && *heldUp >= leastHeldUp)) continue;
    read = FiveBaudAddress{static_cast<uint8_t>(address), start + Ms(kBitMs * kFrameBits)};
    leastHeldUp = *heldUp;
  }
  return read;
}

}  // namespace sim
