#include "engine/net/objects/movement_sync.h"

#include <algorithm>
#include <cmath>

#include "engine/animation/animator.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/math/math.h"
#include "engine/net/objects/network_session.h"

namespace qv {

Animator* MovementSync::animator() const {
  if (!syncAnimator) return nullptr;
  // The first animator stays the first until it goes: later ones come after it.
  Animator* a = animator_.get();
  if (!a || a->destroyPending()) {
    a = object().getComponent<Animator>();
    animator_ = a;
  }
  return a;
}

void MovementSync::awake() {
  NetworkView* view = object().getComponent<NetworkView>();
  if (!view) view = object().addComponent<NetworkView>();
  view_ = view;
  NetworkView::Stream s;
  s.tag = kStreamTag;
  s.rate = sendRate;
  s.reliable = false;
  // Time, pose, floats, bools: the order in which write appends them and the indices 0 to 3 that
  // read uses, so all three change together.
  s.types = {ValueType::Double, ValueType::FloatArray, ValueType::FloatArray, ValueType::Int};
  s.writer = [this](std::vector<Value>& out) { write(out); };
  s.reader = [this](const NetworkArgs& args) { read(args); };
  // With hasOwner set, the session skips the stream once owner is gone; the two lambdas hold a
  // bare this and must not run after that.
  s.owner = this;
  s.hasOwner = true;
  view->addStream(std::move(s));
}

void MovementSync::write(std::vector<Value>& out) {
  Vec3 p = object().position();
  Quat q = object().rotation();
  net::FloatArray pose{p.x, p.y, p.z, q.x, q.y, q.z, q.w};
  net::FloatArray floats;
  int32_t bools = 0;
  if (Animator* a = animator()) {
    // The playback speed sets the pace of the walk; without it a copy whose
    // owner slows down would move its legs at full pace.
    pose.push_back(a->speed);
    for (auto& [name, value] : a->floats()) floats.push_back(value);
    int bit = 0;
    for (auto& [name, value] : a->bools()) {
      if (value && bit < 31) bools |= 1 << bit;
      ++bit;
    }
  }
  out.emplace_back(world().time().realtimeAsDouble);
  out.emplace_back(std::move(pose));
  out.emplace_back(std::move(floats));
  out.emplace_back(bools);
}

void MovementSync::read(const NetworkArgs& args) {
  const net::FloatArray& pose = args.getFloats(1);
  // Position and rotation, then the animator's playback speed when it is synchronised.
  if ((pose.size() != 7 && pose.size() != 8) ||
      !std::all_of(pose.begin(), pose.end(), [](float f) { return std::isfinite(f); }))
    return;
  Snapshot s;
  s.time = args.getDouble(0);
  s.position = {pose[0], pose[1], pose[2]};
  s.rotation = normalized(Quat{pose[3], pose[4], pose[5], pose[6]});
  if (pose.size() == 8 && pose[7] >= 0) s.playbackSpeed = pose[7];
  s.floats = args.getFloats(2);
  s.bools = args.getInt(3);
  if (!std::isfinite(s.time)) return;
  if (!buffer_.empty() && s.time <= buffer_.back().time) return;  // late: a newer one is here already
  double sample = world().time().realtimeAsDouble - s.time;
  // offset_ drops at once to the smallest sample, as the least delayed update shows the clocks
  // best, and rises by a twentieth of the difference. With offset_ at 150.05, a sample of 150.25
  // gives 150.06.
  if (!haveOffset_ || sample < offset_) {
    offset_ = sample;
    haveOffset_ = true;
  } else {
    offset_ += (sample - offset_) * 0.05;  // follows a slowly growing delay
  }
  buffer_.push_back(std::move(s));
  while (buffer_.size() > kMaxBuffered) buffer_.pop_front();
}

void MovementSync::update() {
  if (buffer_.empty() || !view_ || view_->isMine()) return;
  Animator* anim = animator();
  if (NetworkSession::of(world()).isAway(view_->ownerActor())) {
    // Nothing comes from it meanwhile: stand still rather than walk on the spot.
    if (anim && !pausedSpeed_) pausedSpeed_ = anim->speed, anim->speed = 0;
    return;
  }
  if (pausedSpeed_) {
    if (anim) anim->speed = *pausedSpeed_;
    pausedSpeed_.reset();
  }
  double renderTime = world().time().realtimeAsDouble - offset_ - interpolationDelay;
  // Keep one update at or before the moment shown.
  while (buffer_.size() > 2 && buffer_[1].time <= renderTime) buffer_.pop_front();
  const Snapshot& a = buffer_.front();
  if (buffer_.size() == 1 || renderTime <= a.time) return apply(a, a, 0);
  const Snapshot& b = buffer_[1];
  if (renderTime >= b.time) return apply(b, b, 0);
  float t = float((renderTime - a.time) / (b.time - a.time));
  if (distance(a.position, b.position) > teleportDistance) return apply(b, b, 0);
  apply(a, b, t);
}

void MovementSync::apply(const Snapshot& a, const Snapshot& b, float t) {
  object().setPositionAndRotation(lerp(a.position, b.position, t), slerp(a.rotation, b.rotation, t));
  Animator* anim = animator();
  if (!anim) return;
  if (a.playbackSpeed >= 0 && b.playbackSpeed >= 0)
    anim->speed = a.playbackSpeed + (b.playbackSpeed - a.playbackSpeed) * t;
  // Parameters in name order; both sides declare the same ones.
  size_t i = 0;
  for (auto& [name, value] : anim->floats()) {
    if (i >= a.floats.size() || i >= b.floats.size()) break;
    float v = a.floats[i] + (b.floats[i] - a.floats[i]) * t;
    if (std::isfinite(v) && !keptLocal_.count(name)) anim->setFloat(name, v);
    ++i;
  }
  int bit = 0;
  int32_t bools = t < 0.5f ? a.bools : b.bools;
  // Setting a declared parameter changes its value, never the list.
  for (auto& [name, value] : anim->bools()) {
    if (bit >= 31) break;
    if (!keptLocal_.count(name)) anim->setBool(name, (bools >> bit) & 1);
    ++bit;
  }
}

}  // namespace qv
