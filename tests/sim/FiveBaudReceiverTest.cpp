// The 5-baud address read from the edges a tester sends when it times every edge from one moment
// and is held up before one of them.
#include "sim/FiveBaudReceiver.h"

#include <gtest/gtest.h>

#include "sim/TimedEcu.h"

namespace {

using sim::TimedEcuModel;

TEST(FiveBaudReceiver, ReadsTheAddressOfATesterHeldUpBeforeOneEdge) {
  struct Case {
    uint8_t address;
    int heldEdge;  // 0: the start bit's, which comes late and leaves the start bit short
    double heldUpMs;
  };
  const Case cases[] = {{0x10, 0, 0},   {0x10, 0, 95}, {0x10, 2, 130}, {0x10, 3, 145},
                        {0x55, 4, 145}, {0x33, 0, 95}, {0xAA, 1, 145}, {0x00, 1, 95},
                        {0xFF, 0, 95},  {0x00, 0, 95}};
  for (const Case& c : cases) {
    sim::FiveBaudReceiver receiver;
    const int64_t start = TimedEcuModel::Ms(1000);
    bool low = false;
    int edge = 0;
    int64_t last = 0;
    for (int bit = 0; bit < 10; ++bit) {
      const bool bitLow = bit == 0 || (bit <= 8 && (c.address & (1 << (bit - 1))) == 0);
      if (bitLow == low) continue;
      low = bitLow;
      last = start + TimedEcuModel::Ms(bit * 200 + (edge++ == c.heldEdge ? c.heldUpMs : 0));
      if (low) {
        receiver.OnLow(last);
      } else {
        receiver.OnHigh(last);
      }
    }
    // Read once the last edge, however late, has come; the stop bit ends 10 bits after the first.
    ASSERT_TRUE(receiver.DecodeTime());
    EXPECT_GT(*receiver.DecodeTime(), last);
    const auto read = receiver.Decode();
    ASSERT_TRUE(read) << std::hex << int(c.address) << " " << c.heldEdge;
    EXPECT_EQ(read->address, c.address) << c.heldEdge << " " << c.heldUpMs;
    const int64_t firstEdge = start + TimedEcuModel::Ms(c.heldEdge == 0 ? c.heldUpMs : 0);
    EXPECT_EQ(read->end, firstEdge + TimedEcuModel::Ms(2000));
  }
}

}  // namespace
