#pragma once
// Batched socket calls for one ENet host. ENet reads and writes its UDP socket
// one datagram per system call; while a batch is active on a thread, the
// host's reads come out of one recvmmsg and its writes are collected and leave
// in one sendmmsg when the batch is flushed. ENet still builds and parses
// every datagram itself, so the far ends see plain ENet.
//
// ENet has no hook for its socket I/O, but its own calls to enet_socket_send
// and enet_socket_receive go through the dynamic symbol table: this file
// defines both, serving the active batch's socket and doing exactly what ENet
// does for every other socket and thread.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace qv::net {

class DatagramBatch {
 public:
  // slots: datagrams one system call may carry each way.
  DatagramBatch(int socket, size_t slots);
  ~DatagramBatch();
  DatagramBatch(const DatagramBatch&) = delete;
  DatagramBatch& operator=(const DatagramBatch&) = delete;

  // While one lives, ENet's socket calls on this thread for the batch's socket
  // are served by the batch; collected sends leave when it ends. Scopes nest
  // (the inner one wins); each must end on the thread that began it.
  class Scope {
   public:
    explicit Scope(DatagramBatch& batch);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    DatagramBatch* outer_;
  };

  // Called each time a read finds nothing more waiting (on the active batch,
  // from inside ENet's pass, before ENet sends what that pass queued).
  void onDrained(void (*callback)(void* context), void* context) {
    drained_ = callback;
    drainedContext_ = context;
  }
  // Sends what was collected, in one system call where the kernel takes them all.
  void flush();
  // Datagrams read from the socket that ENet has not taken yet: the socket
  // may look empty while these wait, so do not block on it.
  bool holdsInput() const { return readAt_ < readCount_; }

  // System calls made, and datagrams that went through them, for measurements.
  uint64_t receiveCalls() const { return receiveCalls_; }
  uint64_t sendCalls() const { return sendCalls_; }
  uint64_t datagramsIn() const { return datagramsIn_; }
  uint64_t datagramsOut() const { return datagramsOut_; }
  // Datagrams larger than any ENet datagram, dropped unread.
  uint64_t oversized() const { return oversized_; }

  // For the socket hooks: ENet's calls, served. Same results as ENet's own.
  int receive(void* address, void* buffers, size_t bufferCount);
  int send(const void* address, const void* buffers, size_t bufferCount);
  int socket() const { return socket_; }
  static DatagramBatch* active();

 private:
  struct Slots;
  bool refill();

  int socket_;
  size_t slotCount_;
  std::unique_ptr<Slots> in_, out_;
  size_t readAt_ = 0, readCount_ = 0;
  bool lastReadWasShort_ = false;  // the socket had fewer than a batch: empty now
  size_t queued_ = 0;
  void (*drained_)(void*) = nullptr;
  void* drainedContext_ = nullptr;
  uint64_t receiveCalls_ = 0, sendCalls_ = 0, datagramsIn_ = 0, datagramsOut_ = 0, oversized_ = 0;
};

}  // namespace qv::net
