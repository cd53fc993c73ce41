// Feeds arbitrary bytes to both message decoders. Whatever decodes must
// encode again and decode to a message of the same kind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/net/protocol/messages.h"

namespace {

template <class Decoded, class Decode>
void check(const Decoded& decoded, Decode decode) {
  if (!decoded) {
    if (decoded.error.empty()) std::abort();  // a refusal always says why
    return;
  }
  qv::net::Bytes again;
  if (!qv::net::encode(*decoded.message, again)) std::abort();
  auto back = decode(again);
  if (!back || back.message->index() != decoded.message->index()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::net::ByteView bytes(data, size);
  check(qv::net::decodeClientMessage(bytes), qv::net::decodeClientMessage);
  check(qv::net::decodeServiceMessage(bytes), qv::net::decodeServiceMessage);
  return 0;
}
