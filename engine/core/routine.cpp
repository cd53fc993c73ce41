/*
 * Runs coroutines as stacks of handles, a routine at the bottom and the nested ones it awaits
 * above it. A new routine runs to its first wait, stamp() notes when that wait may end, and tick()
 * tests it each frame and has advance() resume the innermost handle. Stopping only marks an entry;
 * tick() frees its frames after its loop, so a routine resumed there can stop itself.
 */
#include "engine/core/routine.h"

#include <exception>

#include "engine/core/component.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"

namespace qv {

// Kept in the promise so that advance() can log it after resume() returns and then free the whole
// stack.
void Routine::promise_type::unhandled_exception() { exception = std::current_exception(); }

Routine& Routine::operator=(Routine&& o) noexcept {
  if (this != &o) {
    // The frame held so far is freed before the new one is taken, and clearing the source leaves
    // each frame with one owner.
    if (handle_) handle_.destroy();
    handle_ = o.handle_;
    o.handle_ = {};
  }
  return *this;
}

Routine::~Routine() {
  if (handle_) handle_.destroy();
}

Routines::~Routines() {
  for (auto& e : entries_) destroyStack(e);
  for (auto& e : started_) destroyStack(e);
}

void Routines::destroyStack(Entry& e) {
  // Innermost first, because a nested frame may refer to locals of the parent that awaits it.
  for (auto it = e.stack.rbegin(); it != e.stack.rend(); ++it) it->destroy();
  e.stack.clear();
}

RoutineHandle Routines::start(Component* owner, Routine routine, World& world) {
  if (!routine.valid()) return {};
  Entry e;
  e.id = nextId_++;
  e.owner = owner;
  e.ownerPtr = owner;
  e.stack.push_back(routine.release());
  // Runs at once up to its first wait, as a call would.
  if (!advance(e, world)) {
    destroyStack(e);
    // The id is non-zero although the routine has already ended; running() answers false for it.
    return {e.id};
  }
  stamp(e, world);
  // While tick() walks entries_, a push could reallocate it under the entry being resumed, so new
  // entries wait in started_.
  RoutineHandle h{e.id};
  (ticking_ ? started_ : entries_).push_back(std::move(e));
  return h;
}

bool Routines::advance(Entry& e, World& world) {
  while (!e.stack.empty()) {
    auto h = e.stack.back();
    h.promise().wait = {};
    h.resume();
    if (h.promise().exception) {
      try {
        std::rethrow_exception(h.promise().exception);
      } catch (const std::exception& ex) {
        world.log().error(std::string("Routine stopped by an error: ") + ex.what(),
                          e.owner ? e.owner->object().name() : "");
      } catch (...) {
        world.log().error("Routine stopped by an error", e.owner ? e.owner->object().name() : "");
      }
      // An error in a nested routine ends the whole stack; the awaiting parent cannot catch it.
      destroyStack(e);
      return false;
    }
    if (auto child = h.promise().child) {
      // Awaiting a routine moved its handle into the promise; from here the stack owns it.
      h.promise().child = {};
      e.stack.push_back(child);
      continue;  // a nested routine starts at once
    }
    if (h.done()) {
      h.destroy();
      e.stack.pop_back();
      continue;  // the parent goes on at once
    }
    return true;  // suspended on a wait
  }
  return false;
}

void Routines::stamp(Entry& e, World& world) {
  auto& w = e.stack.back().promise().wait;
  const Time& t = world.time();
  // Even a zero wait or a condition already met holds for a frame: stamped in frame 10, it resumes
  // in frame 11 at the earliest.
  e.readyFrame = t.frameCount + 1;
  switch (w.kind) {
    case WaitRequest::Kind::GameSeconds:
      e.deadline = t.timeAsDouble + w.seconds;
      break;
    case WaitRequest::Kind::RealSeconds:
      e.deadline = t.realtimeAsDouble + w.seconds;
      break;
    default:
      e.deadline = 0;
  }
}

// Ids start at 1, so an empty handle matches nothing.
void Routines::stop(RoutineHandle handle) {
  for (auto* list : {&entries_, &started_})
    for (auto& e : *list)
      if (e.id == handle.id) e.stopped = true;
}

// Compares addresses only, so it still matches when the weak owner reference already reads as
// none.
void Routines::stopAll(const Component* owner) {
  for (auto* list : {&entries_, &started_})
    for (auto& e : *list)
      if (e.ownerPtr == owner) e.stopped = true;
}

bool Routines::running(RoutineHandle handle) const {
  for (auto* list : {&entries_, &started_})
    for (auto& e : *list)
      if (e.id == handle.id && !e.stopped) return true;
  return false;
}

void Routines::tick(World& world) {
  ticking_ = true;
  const Time& t = world.time();
  for (size_t i = 0; i < entries_.size(); ++i) {
    Entry& e = entries_[i];
    if (e.stopped || e.stack.empty()) continue;
    Component* owner = e.owner.get();
    if (!owner || owner->destroyPending()) {
      e.stopped = true;
      continue;
    }
    // An inactive object's routines are stopped; a disabled component's go on.
    if (!owner->object().activeInHierarchy()) {
      e.stopped = true;
      continue;
    }
    if (t.frameCount < e.readyFrame) continue;
    auto& w = e.stack.back().promise().wait;
    bool ready = false;
    switch (w.kind) {
      case WaitRequest::Kind::GameSeconds:
        // The tolerance accepts a clock that rounding left just short of the deadline, such as
        // 2.4999999999 for 2.5.
        ready = t.timeAsDouble >= e.deadline - 1e-9;
        break;
      case WaitRequest::Kind::RealSeconds:
        ready = t.realtimeAsDouble >= e.deadline - 1e-9;
        break;
      case WaitRequest::Kind::Until:
        // An empty predicate counts as met.
        ready = !w.until || w.until();
        break;
      default:
        // The frame test above was the whole wait.
        ready = true;
    }
    if (!ready) continue;
    if (advance(entries_[i], world)) stamp(entries_[i], world);
    else entries_[i].stopped = true;
  }
  ticking_ = false;
  for (auto& e : entries_)
    if (e.stopped) destroyStack(e);
  std::erase_if(entries_, [](const Entry& e) { return e.stopped || e.stack.empty(); });
  // An entry stopped while in started_ still moves over; the next tick skips and frees it.
  for (auto& e : started_) entries_.push_back(std::move(e));
  started_.clear();
}

}  // namespace qv
