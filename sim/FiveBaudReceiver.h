// Reads an address sent at 5 baud from the line's edges. A falling edge starts a capture; at
// DecodeTime(), the end of the stop bit counted from that edge, the edges are matched against
// those of every address. The tester times every edge from one moment just before it pulls the
// line low, and a tester held up only delays an edge: held up before the first edge, it sends a
// start bit cut short and the later edges on time; held up before a later edge, that one comes
// late. The address read is the one whose edges need the least hold-up in all, no edge held up
// for more than three quarters of a bit. A first low pulse too short even for a start bit cut
// short ends the capture; its length is handed back, so that a fast-initialisation pulse can be
// told apart.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace sim {

struct FiveBaudAddress {
  uint8_t address = 0;
  int64_t end = 0;  // end of the stop bit
};

class FiveBaudReceiver {
 public:
  void OnLow(int64_t at);
  // The length of the first low pulse when this edge ended it.
  std::optional<int64_t> OnHigh(int64_t at);
  void Cancel() { start_.reset(); }

  // When the capture is to be decoded; nothing without a capture.
  std::optional<int64_t> DecodeTime() const;
  // Ends the capture: the address, or nothing when the edges are those of no address.
  std::optional<FiveBaudAddress> Decode();

 private:
  struct Edge {
    int64_t at;
    bool low;
  };

  // Records the edge when it changes the level.
  bool Add(int64_t at, bool low);
  // The hold-up in all that sends `address` as the edges came; nothing when no hold-up can.
  std::optional<int64_t> HeldUpFor(uint8_t address) const;

  std::optional<int64_t> start_;
  std::vector<Edge> edges_;
};

}  // namespace sim
