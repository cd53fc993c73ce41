/*
 * Moves datagrams between ENet and the kernel through two sets of slots, one for each direction,
 * allocated on first use. A Scope makes a batch the thread's active one, and the two hooks at the
 * end pick it when the socket matches or fall back to the plain calls. Reads hand out the filled
 * input slots one by one and go back to the kernel when these are used up. Writes are copied into
 * output slots, which go out when they are full, when a Scope ends, before a send that bypasses
 * them, or on destruction.
 */
#include "engine/net/transport/datagram_batch.h"

#include <enet/enet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace qv::net {

namespace {

// No ENet datagram is larger; anything larger is not ENet's.
constexpr size_t kSlotBytes = ENET_PROTOCOL_MAXIMUM_MTU;

thread_local DatagramBatch* activeBatch = nullptr;

sockaddr_in toSockaddr(const ENetAddress& address) {
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_port = ENET_HOST_TO_NET_16(address.port);
  // ENet keeps the host in network byte order already; only its port needs converting.
  sin.sin_addr.s_addr = address.host;
  return sin;
}

// ENet's own socket calls, for every socket no batch serves.
int plainSend(ENetSocket socket, const ENetAddress* address, const ENetBuffer* buffers, size_t count) {
  msghdr header{};
  sockaddr_in sin{};
  if (address) {
    sin = toSockaddr(*address);
    header.msg_name = &sin;
    header.msg_namelen = sizeof sin;
  }
  header.msg_iov = reinterpret_cast<iovec*>(const_cast<ENetBuffer*>(buffers));
  header.msg_iovlen = count;
  ssize_t sent = sendmsg(socket, &header, MSG_NOSIGNAL);
  // A full socket gives 0, which ENet takes as nothing sent rather than as a failure.
  if (sent == -1) return errno == EWOULDBLOCK || errno == EAGAIN ? 0 : -1;
  return int(sent);
}

int plainReceive(ENetSocket socket, ENetAddress* address, ENetBuffer* buffers, size_t count) {
  msghdr header{};
  sockaddr_in sin{};
  if (address) {
    header.msg_name = &sin;
    header.msg_namelen = sizeof sin;
  }
  header.msg_iov = reinterpret_cast<iovec*>(buffers);
  header.msg_iovlen = count;
  ssize_t got = recvmsg(socket, &header, MSG_NOSIGNAL);
  if (got == -1) return errno == EWOULDBLOCK || errno == EAGAIN ? 0 : -1;
  if (header.msg_flags & MSG_TRUNC) return -1;
  if (address) {
    address->host = sin.sin_addr.s_addr;
    address->port = ENET_NET_TO_HOST_16(sin.sin_port);
  }
  return int(got);
}

}  // namespace

// One direction's datagrams: each slot its bytes, its address and the kernel's
// header pointing at both.
struct DatagramBatch::Slots {
  // The headers point into the sibling vectors, so none of these may be resized after
  // construction.
  explicit Slots(size_t count) : bytes(count * kSlotBytes), vectors(count), addresses(count), headers(count) {
    for (size_t i = 0; i < count; ++i) {
      vectors[i] = {&bytes[i * kSlotBytes], kSlotBytes};
      headers[i].msg_hdr.msg_iov = &vectors[i];
      headers[i].msg_hdr.msg_iovlen = 1;
      headers[i].msg_hdr.msg_name = &addresses[i];
      headers[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
    }
  }
  uint8_t* slot(size_t i) { return &bytes[i * kSlotBytes]; }
  std::vector<uint8_t> bytes;
  std::vector<iovec> vectors;
  std::vector<sockaddr_in> addresses;
  std::vector<mmsghdr> headers;
};

// At least one slot, since send() always writes to a slot after flushing a full batch.
DatagramBatch::DatagramBatch(int socket, size_t slots) : socket_(socket), slotCount_(slots < 1 ? 1 : slots) {}

DatagramBatch::~DatagramBatch() { flush(); }

DatagramBatch* DatagramBatch::active() { return activeBatch; }

DatagramBatch::Scope::Scope(DatagramBatch& batch) : outer_(activeBatch) { activeBatch = &batch; }

DatagramBatch::Scope::~Scope() {
  // Must come before the outer batch is restored: activeBatch is still this Scope's own only while
  // Scopes end in reverse order.
  activeBatch->flush();
  activeBatch = outer_;
}

bool DatagramBatch::refill() {
  if (!in_) in_ = std::make_unique<Slots>(slotCount_);
  for (size_t i = 0; i < slotCount_; ++i) {
    in_->vectors[i].iov_len = kSlotBytes;
    // The kernel overwrites the name length with the size it used, so the full capacity is set
    // again before each call.
    in_->headers[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
    in_->headers[i].msg_hdr.msg_flags = 0;
  }
  ++receiveCalls_;
  int got = recvmmsg(socket_, in_->headers.data(), unsigned(slotCount_), MSG_DONTWAIT, nullptr);
  readAt_ = 0;
  readCount_ = got > 0 ? size_t(got) : 0;
  lastReadWasShort_ = readCount_ < slotCount_;
  datagramsIn_ += readCount_;
  // Nothing waiting or an interrupted call counts as success with zero datagrams; another error
  // makes receive() return -1.
  return got >= 0 || errno == EWOULDBLOCK || errno == EAGAIN || errno == EINTR;
}

int DatagramBatch::receive(void* rawAddress, void* rawBuffers, size_t bufferCount) {
  auto* address = static_cast<ENetAddress*>(rawAddress);
  auto* buffers = static_cast<ENetBuffer*>(rawBuffers);
  for (;;) {
    // With 8 slots and 3 datagrams read, three calls hand them out, the fourth reports empty
    // without a system call, and the fifth asks the kernel again. A full batch of 8 proves nothing
    // about the socket, so the ninth call reads at once.
    if (readAt_ == readCount_) {
      // What a short batch left behind is all there was: no call to learn that again.
      bool empty = lastReadWasShort_ && readCount_ > 0;
      lastReadWasShort_ = false;
      readAt_ = readCount_ = 0;
      if (empty) {
        if (drained_) drained_(drainedContext_);
        return 0;
      }
      if (!refill()) return -1;
      if (readCount_ == 0) {
        if (drained_) drained_(drainedContext_);
        return 0;
      }
    }
    // The index moves on before the checks, so a datagram that is dropped or does not fit the
    // buffers is not offered again.
    size_t i = readAt_++;
    const mmsghdr& header = in_->headers[i];
    if (header.msg_hdr.msg_flags & MSG_TRUNC) {
      ++oversized_;  // ENet would fail its whole pass on it; nobody sends ENet such a datagram
      continue;
    }
    size_t length = header.msg_len;
    const uint8_t* from = in_->slot(i);
    size_t copied = 0;
    for (size_t b = 0; b < bufferCount && copied < length; ++b) {
      size_t n = std::min(length - copied, buffers[b].dataLength);
      if (n) std::memcpy(buffers[b].data, from + copied, n);
      copied += n;
    }
    if (copied < length) return -1;  // as a truncated read is for ENet
    if (address) {
      address->host = in_->addresses[i].sin_addr.s_addr;
      address->port = ENET_NET_TO_HOST_16(in_->addresses[i].sin_port);
    }
    return int(length);
  }
}

int DatagramBatch::send(const void* rawAddress, const void* rawBuffers, size_t bufferCount) {
  const auto* address = static_cast<const ENetAddress*>(rawAddress);
  const auto* buffers = static_cast<const ENetBuffer*>(rawBuffers);
  size_t length = 0;
  for (size_t b = 0; b < bufferCount; ++b) length += buffers[b].dataLength;
  // Without an address, or with more bytes than a slot holds, the datagram cannot be queued and
  // goes out directly.
  if (!address || length > kSlotBytes) {
    flush();  // keeps the order
    ++sendCalls_;
    ++datagramsOut_;
    return plainSend(socket_, address, buffers, bufferCount);
  }
  if (!out_) out_ = std::make_unique<Slots>(slotCount_);
  // Flushing sets queued_ back to 0, which keeps the index taken next within the slots.
  if (queued_ == slotCount_) flush();
  size_t i = queued_++;
  uint8_t* to = out_->slot(i);
  // ENet hands empty buffers with no data at all; memcpy may not see those.
  for (size_t b = 0, at = 0; b < bufferCount; at += buffers[b].dataLength, ++b)
    if (buffers[b].dataLength) std::memcpy(to + at, buffers[b].data, buffers[b].dataLength);
  out_->vectors[i].iov_len = length;
  out_->addresses[i] = toSockaddr(*address);
  out_->headers[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
  // Reports success when the datagram is merely queued; a later failure in flush() does not reach
  // ENet.
  return int(length);
}

void DatagramBatch::flush() {
  size_t at = 0;
  while (at < queued_) {
    ++sendCalls_;
    // The kernel may take only some: with 10 queued and 4 sent, the next call starts at index 4.
    // If that call fails, only the datagram at index 4 is skipped and the rest are still tried; an
    // interrupted call is repeated from the same place.
    int sent = sendmmsg(socket_, out_->headers.data() + at, unsigned(queued_ - at), MSG_NOSIGNAL);
    if (sent > 0) {
      at += size_t(sent);
      datagramsOut_ += size_t(sent);
    } else if (errno != EINTR) {
      ++at;  // a full socket or a refused address loses that datagram, as with ENet's own send
    }
  }
  queued_ = 0;
}

}  // namespace qv::net

using qv::net::DatagramBatch;

// ENet's socket calls. The active batch serves its own socket; every other
// call is ENet's, unchanged.
extern "C" int enet_socket_send(ENetSocket socket, const ENetAddress* address, const ENetBuffer* buffers,
                                size_t bufferCount) {
  DatagramBatch* batch = DatagramBatch::active();
  if (batch && batch->socket() == int(socket)) return batch->send(address, buffers, bufferCount);
  return qv::net::plainSend(socket, address, buffers, bufferCount);
}

// Outside a Scope even a batch's own socket is read directly, past datagrams still waiting in its
// slots, so a host with a batch has to be serviced inside one.
extern "C" int enet_socket_receive(ENetSocket socket, ENetAddress* address, ENetBuffer* buffers, size_t bufferCount) {
  DatagramBatch* batch = DatagramBatch::active();
  if (batch && batch->socket() == int(socket)) return batch->receive(address, buffers, bufferCount);
  return qv::net::plainReceive(socket, address, buffers, bufferCount);
}
