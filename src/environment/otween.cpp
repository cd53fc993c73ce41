/*
 * Runs timed value changes and sends their steps as named messages. ValueTo() packs the values
 * into launch(), which adds an OTween to the object and calls StartEase(); a tween from scene data
 * gets there through start(). LaunchEase() waits out the delay and sets isStart, after which
 * update() evaluates the curve each frame, sends the end value once the duration is over, calls
 * the end callback and removes the tween. The per-world registry is what the lookups by id and by
 * target search.
 */
#include "src/environment/otween.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/world.h"

namespace {

struct OTweenRegistry {
  std::vector<qv::Ref<OTween>> tweens;
};

OTweenRegistry& registryOf(qv::World& world) { return world.state<OTweenRegistry>(); }

// Single-precision constants of the curves.
constexpr float kBounce = 7.5625f;
constexpr float kPeriodFactor = 0.3f;  // 0.30000001
constexpr float kTwoPi = 6.2831855f;

// Four parabolas with one steepness, joined where they reach 1; their low points are 0, 0.75,
// 0.9375 and 0.984375, so the rebounds shrink. At p = 1, q is about 0.0455 and 7.5625 × q² adds
// 0.015625 to 0.984375, which gives 1.
float bounce(float p) {
  if (p < 0.36363637f) return kBounce * (p * p);
  if (p < 0.72727275f) {
    float q = p - 0.54545456f;
    return kBounce * (q * q) + 0.75f;
  }
  // This threshold alone is compared in double precision.
  if (double(p) < 0.9090909090909091) {
    float q = p - 0.8181818f;
    return kBounce * (q * q) + 0.9375f;
  }
  float q = p - 0.95454544f;
  return kBounce * (q * q) + 0.984375f;
}

}  // namespace

// ---------------------------------------------------------------- curves

float OTween::Linear(float t, float start, float end, float d) {
  float c = end - start;
  return (c * t) / d + start;
}

float OTween::CubicIn(float t, float start, float end, float d) {
  float c = end - start, p = t / d;
  return start + c * (p * p * p);
}

float OTween::CubicOut(float t, float start, float end, float d) {
  // q runs from -1 to 0, so the change is fast at first: at half time q³ is -0.125 and 0.875 of
  // the way is done.
  float c = end - start, q = t / d - 1.0f;
  return start + c * ((q * q * q) + 1.0f);
}

float OTween::BounceOut(float t, float start, float end, float d) {
  float c = end - start;
  return start + c * bounce(t / d);
}

float OTween::BounceIn(float t, float start, float end, float d) {
  float c = end - start;
  // BounceOut played backwards and subtracted from the end: at t = 0 it yields c, which leaves
  // start, and at t = d it yields 0, which leaves the end.
  return (start + c) - BounceOut(d - t, 0.0f, c, d);
}

float OTween::ElasticIn(float t, float start, float end, float d) {
  float c = end - start;
  // The ends are returned exactly, since the formula leaves a small remainder: at t = 0 the factor
  // 2^-10 is still about 0.001.
  if (t == 0.0f) return start;
  float p = t / d;
  if (p == 1.0f) return c + start;
  float period = kPeriodFactor * d, s = period / 4.0f, q = p - 1.0f;
  return start - (c * std::exp2(10.0f * q)) * std::sin(((q * d - s) * kTwoPi) / period);
}

float OTween::ElasticOut(float t, float start, float end, float d) {
  float c = end - start;
  if (t == 0.0f) return start;
  float p = t / d;
  if (p == 1.0f) return c + start;
  // With s a quarter period, the sine starts at -1, which cancels c, so the curve leaves start
  // without a jump.
  float period = kPeriodFactor * d, s = period / 4.0f;
  return (start + c) + (c * std::exp2(-10.0f * p)) * std::sin(((p * d - s) * kTwoPi) / period);
}

float OTween::Ease(EaseType type, float t, float start, float end, float d) {
  switch (type) {
    case EaseType::Linear: return Linear(t, start, end, d);
    case EaseType::CubicIn: return CubicIn(t, start, end, d);
    case EaseType::CubicOut: return CubicOut(t, start, end, d);
    case EaseType::BounceIn: return BounceIn(t, start, end, d);
    case EaseType::BounceOut: return BounceOut(t, start, end, d);
    case EaseType::ElasticIn: return ElasticIn(t, start, end, d);
    case EaseType::ElasticOut: return ElasticOut(t, start, end, d);
  }
  // Reached when the stored number matches no enumerator.
  return Linear(t, start, end, d);
}

// ---------------------------------------------------------------- registry

std::vector<OTween*> OTween::tweens(qv::World& world) {
  // A copy of raw pointers, so callers can remove tweens while walking it; references that no
  // longer resolve are skipped.
  std::vector<OTween*> out;
  for (auto& r : registryOf(world).tweens)
    if (OTween* t = r.get()) out.push_back(t);
  return out;
}

std::string OTween::NewGuid(qv::World& world) {
  uint32_t w[4];
  // Each identifier takes four draws from the world's generator, which shifts what later users of
  // it get.
  for (auto& v : w) v = world.random().next();
  // A random (version 4, variant 1) identifier.
  w[1] = (w[1] & 0xFFFF0FFFu) | 0x00004000u;
  w[2] = (w[2] & 0x3FFFFFFFu) | 0x80000000u;
  char text[37];
  // w[1] and w[2] are split into 16-bit halves; 32 digits, 4 hyphens and the terminator make the
  // 37 characters.
  std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%04x%08x", w[0], w[1] >> 16, w[1] & 0xFFFFu, w[2] >> 16,
                w[2] & 0xFFFFu, w[3]);
  return text;
}

std::string OTween::launch(qv::SceneObject* obj, EaseType easeType, VariableType kind, qv::Vec3 startValue,
                          qv::Vec3 endValue, float duration, float delay, const std::string& startCallBack,
                          const std::string& updateCallBack, const std::string& endCallBack) {
  if (!obj) return {};
  OTween* tween = obj->addComponent<OTween>();
  tween->target = obj;
  tween->easeType = easeType;
  tween->delayToStart = delay;
  tween->duration = duration;
  tween->isStart = false;
  tween->startCallBack = startCallBack;
  tween->updateCallBack = updateCallBack;
  tween->endCallBack = endCallBack;
  tween->id = NewGuid(obj->world());
  // Components a kind does not use stay 0.
  tween->variableType = kind;
  tween->startValue1 = startValue.x;
  tween->startValue2 = startValue.y;
  tween->startValue3 = startValue.z;
  tween->endValue1 = endValue.x;
  tween->endValue2 = endValue.y;
  tween->endValue3 = endValue.z;
  // Last, because the delay routine reads delayToStart; it also sets launched_, so a later start()
  // leaves this tween alone.
  tween->StartEase();
  return tween->id;
}

std::string OTween::ValueTo(qv::SceneObject* obj, EaseType easeType, float startValue, float endValue,
                            float duration, float delaytToStart, const std::string& startCallBack,
                            const std::string& updateCallBack, const std::string& endCallBack) {
  return launch(obj, easeType, VariableType::Float, {startValue, 0, 0}, {endValue, 0, 0}, duration, delaytToStart,
                startCallBack, updateCallBack, endCallBack);
}

std::string OTween::ValueTo(qv::SceneObject* obj, EaseType easeType, qv::Vec2 startValue, qv::Vec2 endValue,
                            float duration, float delaytToStart, const std::string& startCallBack,
                            const std::string& updateCallBack, const std::string& endCallBack) {
  return launch(obj, easeType, VariableType::V2, {startValue.x, startValue.y, 0}, {endValue.x, endValue.y, 0},
                duration, delaytToStart, startCallBack, updateCallBack, endCallBack);
}

std::string OTween::ValueTo(qv::SceneObject* obj, EaseType easeType, qv::Vec3 startValue, qv::Vec3 endValue,
                            float duration, float delaytToStart, const std::string& startCallBack,
                            const std::string& updateCallBack, const std::string& endCallBack) {
  return launch(obj, easeType, VariableType::V3, startValue, endValue, duration, delaytToStart, startCallBack,
                updateCallBack, endCallBack);
}

namespace {
OTween* findTween(qv::World& world, const std::string& tweenId) {
  for (OTween* t : OTween::tweens(world))
    if (t->id == tweenId) return t;
  return nullptr;
}
}  // namespace

void OTween::UpdateEndValue(qv::World& world, const std::string& tweenId, float endValue) {
  // The next update() eases from the old start to the new end at the same elapsed time, so the
  // value may jump: a linear 0 to 10 at half time moves from 5 to about 10 when the end becomes
  // 20. An unknown id changes nothing.
  if (OTween* t = findTween(world, tweenId)) t->endValue1 = endValue;
}

void OTween::UpdateEndValue(qv::World& world, const std::string& tweenId, qv::Vec2 endValue) {
  if (OTween* t = findTween(world, tweenId)) {
    t->endValue1 = endValue.x;
    t->endValue2 = endValue.y;
  }
}

void OTween::UpdateEndValue(qv::World& world, const std::string& tweenId, qv::Vec3 endValue) {
  if (OTween* t = findTween(world, tweenId)) {
    t->endValue1 = endValue.x;
    t->endValue2 = endValue.y;
    t->endValue3 = endValue.z;
  }
}

void OTween::StopTween(qv::SceneObject* obj) {
  if (!obj) return;
  for (OTween* t : tweens(obj->world()))
    if (t->target.get() == obj) t->remove();
}

// ---------------------------------------------------------------- one tween

void OTween::StartEase() {
  if (launched_) return;
  launched_ = true;
  registryOf(world()).tweens.push_back(this);
  launch_ = startRoutine(LaunchEase());
}

void OTween::start() {
  // A tween authored in scene data has not been launched by ValueTo.
  if (launched_ || finished_) return;
  if (!target) target = &object();
  if (id.empty()) id = NewGuid(world());
  isStart = false;
  StartEase();
}

qv::Routine OTween::LaunchEase() {
  co_await qv::wait::seconds(delayToStart);
  isStart = true;
  startTime = world().time().realtimeSinceStartup;
  call(startCallBack);
}

void OTween::update() {
  if (!isStart || finished_) return;
  float t = world().time().realtimeSinceStartup - startTime;
  // A duration of 0 skips the curves and their division by d: the first update() after the delay
  // goes straight to the end value.
  if (t < duration) {
    float x = UpdateTween(startValue1, endValue1, t);
    float y = variableType == VariableType::Float ? 0.0f : UpdateTween(startValue2, endValue2, t);
    float z = variableType == VariableType::V3 ? UpdateTween(startValue3, endValue3, t) : 0.0f;
    SendUpdate(x, y, z);
    return;
  }
  // The curves may miss the end by rounding, so the exact end value is sent last;
  // DoorPanel::EndOpen() depends on it for its open position.
  SendUpdate(endValue1, endValue2, endValue3);
  if (finished_) return;  // an update callback stopped this tween
  call(endCallBack);
  remove();
}

void OTween::SendUpdate(float x, float y, float z) {
  if (updateCallBack.empty()) return;
  qv::SceneObject* to = target.get();
  if (!to) return;
  switch (variableType) {
    case VariableType::Float: to->sendMessage(updateCallBack, x); break;
    case VariableType::V2: to->sendMessage(updateCallBack, qv::Vec2{x, y}); break;
    case VariableType::V3: to->sendMessage(updateCallBack, qv::Vec3{x, y, z}); break;
  }
}

void OTween::call(const std::string& name) const {
  if (name.empty()) return;
  if (qv::SceneObject* to = target.get()) to->sendMessage(name);
}

void OTween::remove() {
  if (finished_) return;
  // Set before anything else, so that a second call returns early, as when the end callback stops
  // the tween and update() then calls remove() too.
  finished_ = true;
  isStart = false;
  // Stops a delay still running, so a tween removed before its start sends no start callback.
  if (launch_) stopRoutine(launch_);
  launch_ = {};
  leaveRegistry();
  world().destroy(this);
}

void OTween::leaveRegistry() {
  auto& list = registryOf(world()).tweens;
  // Entries whose tween is gone are dropped along the way.
  std::erase_if(list, [this](const qv::Ref<OTween>& r) {
    OTween* t = r.get();
    return !t || t == this;
  });
}

void OTween::onDestroy() {
  // Destroyed with its object: leave the registry without a callback.
  finished_ = true;
  leaveRegistry();
}
