// What the transports compute for ENet without a socket.
#include <gtest/gtest.h>

#include <enet/enet.h>

#include <random>
#include <vector>

#include "engine/net/transport/crc32.h"

namespace qv::net::testing {
namespace {

// ENet checks every datagram's CRC on arrival: ours must be its value to the
// bit, over a datagram in any number of pieces, or the far end drops them all.
TEST(Crc32, EqualsEnetsOwnOverEveryLengthAndSplit) {
  std::mt19937 random(11);
  for (size_t length : {0, 1, 3, 7, 8, 9, 15, 16, 17, 31, 64, 100, 1399, 1400}) {
    std::vector<uint8_t> data(length);
    for (auto& b : data) b = uint8_t(random());
    for (int split = 0; split < 6; ++split) {
      // split 0: one piece; otherwise up to four pieces cut at random points.
      std::vector<ENetBuffer> pieces;
      size_t at = 0;
      for (int piece = 0; piece < 3 && split > 0 && at < length; ++piece) {
        size_t size = random() % (length - at + 1);
        pieces.push_back({data.data() + at, size});
        at += size;
      }
      pieces.push_back({data.data() + at, length - at});
      uint32_t crc = 0xFFFFFFFFu;
      for (const ENetBuffer& b : pieces) crc = crc32Update(crc, static_cast<const uint8_t*>(b.data), b.dataLength);
      EXPECT_EQ(ENET_HOST_TO_NET_32(~crc), enet_crc32(pieces.data(), pieces.size()))
          << length << " bytes in " << pieces.size() << " pieces";
    }
  }
}

}  // namespace
}  // namespace qv::net::testing
