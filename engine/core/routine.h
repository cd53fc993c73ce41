#pragma once
// Routines: C++20 coroutines owned by a component and resumed by the world once
// a frame, after the frame callbacks. A routine suspends with
//   co_await wait::seconds(s)      game time; 0 ends at the next frame
//   co_await wait::realSeconds(s)  real time since start
//   co_await wait::nextFrame()
//   co_await wait::until(pred)     pred tested once a frame
//   co_await otherRoutine()        runs a nested routine to its end
// A routine is stopped by its handle, or with its owner (destroyed or deactivated).
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/coroutine.h"
#include "engine/core/ref.h"

namespace qv {

class Component;
class World;

struct WaitRequest {
  enum class Kind { None, GameSeconds, RealSeconds, NextFrame, Until };
  Kind kind = Kind::None;
  double seconds = 0;
  std::function<bool()> until;
};

class Routine {
 public:
  struct promise_type {
    WaitRequest wait;
    coro::coroutine_handle<promise_type> child;  // a nested routine to run first
    Routine get_return_object() { return Routine(coro::coroutine_handle<promise_type>::from_promise(*this)); }
    coro::suspend_always initial_suspend() noexcept { return {}; }
    coro::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
    std::exception_ptr exception;
  };
  using Handle = coro::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : handle_(h) {}
  Routine(Routine&& o) noexcept : handle_(o.handle_) { o.handle_ = {}; }
  Routine& operator=(Routine&& o) noexcept;
  Routine(const Routine&) = delete;
  ~Routine();

  Handle release() { auto h = handle_; handle_ = {}; return h; }
  bool valid() const { return bool(handle_); }

  // Awaiting a routine inside another runs it nested.
  bool await_ready() const noexcept { return !handle_; }
  void await_suspend(Handle parent) noexcept { parent.promise().child = release(); }
  void await_resume() const noexcept {}

 private:
  Handle handle_;
};

namespace wait {
struct Awaiter {
  WaitRequest request;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) { h.promise().wait = std::move(request); }
  void await_resume() const noexcept {}
};
inline Awaiter seconds(double s) { return {{WaitRequest::Kind::GameSeconds, s, {}}}; }
inline Awaiter realSeconds(double s) { return {{WaitRequest::Kind::RealSeconds, s, {}}}; }
inline Awaiter nextFrame() { return {{WaitRequest::Kind::NextFrame, 0, {}}}; }
inline Awaiter until(std::function<bool()> pred) { return {{WaitRequest::Kind::Until, 0, std::move(pred)}}; }
}  // namespace wait

// Names one started routine; 0 is none.
struct RoutineHandle {
  uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  bool operator==(const RoutineHandle&) const = default;
};

// The world's routine scheduler.
class Routines {
 public:
  ~Routines();
  RoutineHandle start(Component* owner, Routine routine, World& world);
  void stop(RoutineHandle handle);
  void stopAll(const Component* owner);
  bool running(RoutineHandle handle) const;
  // Resumes every routine whose wait is over; called once a frame.
  void tick(World& world);
  size_t count() const { return entries_.size(); }

 private:
  struct Entry {
    uint64_t id;
    Ref<Component> owner;
    const Component* ownerPtr;
    std::vector<Routine::Handle> stack;  // innermost last
    double deadline = 0;
    int64_t readyFrame = 0;  // resumable from this frame on
    bool stopped = false;
  };
  // Runs the entry until it suspends; false when it has ended.
  bool advance(Entry& e, World& world);
  void stamp(Entry& e, World& world);
  static void destroyStack(Entry& e);

  std::vector<Entry> entries_;
  uint64_t nextId_ = 1;
  bool ticking_ = false;
  std::vector<Entry> started_;  // started while ticking
};

}  // namespace qv
