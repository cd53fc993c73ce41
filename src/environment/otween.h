#pragma once
// Eases a float, 2D or 3D vector from a start to an end value and reports each
// step to a scene object by named operations. Each running tween is a component
// on the object it reports to; the world keeps a registry of them. The delay
// runs in game time, the tween itself in real time.
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/routine.h"
#include "engine/math/types.h"

namespace qv {
class SceneObject;
class World;
}  // namespace qv

class OTween : public qv::Component {
 public:
  enum class EaseType { Linear = 0, CubicIn = 1, CubicOut = 2, BounceIn = 3, BounceOut = 4, ElasticIn = 5, ElasticOut = 6 };
  enum class VariableType { Float = 0, V3 = 1, V2 = 2 };

  std::string id;
  qv::Ref<qv::SceneObject> target;
  EaseType easeType = EaseType::Linear;
  float delayToStart = 0;
  float duration = 0;
  bool isStart = false;
  std::string startCallBack, updateCallBack, endCallBack;
  float startValue1 = 0, startValue2 = 0, startValue3 = 0;
  float endValue1 = 0, endValue2 = 0, endValue3 = 0;
  float startTime = 0;  // real time at which the tween started
  VariableType variableType = VariableType::Float;

  // ---- class-wide operations ----
  static std::string ValueTo(qv::SceneObject* obj, EaseType easeType, float startValue, float endValue,
                             float duration, float delaytToStart, const std::string& startCallBack = "",
                             const std::string& updateCallBack = "", const std::string& endCallBack = "");
  static std::string ValueTo(qv::SceneObject* obj, EaseType easeType, qv::Vec2 startValue, qv::Vec2 endValue,
                             float duration, float delaytToStart, const std::string& startCallBack = "",
                             const std::string& updateCallBack = "", const std::string& endCallBack = "");
  static std::string ValueTo(qv::SceneObject* obj, EaseType easeType, qv::Vec3 startValue, qv::Vec3 endValue,
                             float duration, float delaytToStart, const std::string& startCallBack = "",
                             const std::string& updateCallBack = "", const std::string& endCallBack = "");
  static void UpdateEndValue(qv::World& world, const std::string& tweenId, float endValue);
  static void UpdateEndValue(qv::World& world, const std::string& tweenId, qv::Vec2 endValue);
  static void UpdateEndValue(qv::World& world, const std::string& tweenId, qv::Vec3 endValue);
  static void StopTween(qv::SceneObject* obj);
  // The registry: every tween created and not yet removed, in creation order.
  static std::vector<OTween*> tweens(qv::World& world);
  // A new identifier from the world's generator: lower-case 8-4-4-4-12 hex.
  static std::string NewGuid(qv::World& world);

  // ---- the curves: t elapsed, start, end, d duration ----
  static float Linear(float t, float start, float end, float d);
  static float CubicIn(float t, float start, float end, float d);
  static float CubicOut(float t, float start, float end, float d);
  static float BounceIn(float t, float start, float end, float d);
  static float BounceOut(float t, float start, float end, float d);
  static float ElasticIn(float t, float start, float end, float d);
  static float ElasticOut(float t, float start, float end, float d);
  static float Ease(EaseType type, float t, float start, float end, float d);

  float UpdateTween(float start, float end, float time) const { return Ease(easeType, time, start, end, duration); }
  void SendUpdate(float x, float y, float z);
  // Starts the delay routine. ValueTo does this; a tween authored in a scene
  // starts itself.
  void StartEase();

  void start() override;
  void update() override;
  void onDestroy() override;

 private:
  qv::Routine LaunchEase();
  void call(const std::string& name) const;
  void remove();  // leaves the registry and destroys the component, silently
  void leaveRegistry();
  static std::string launch(qv::SceneObject* obj, EaseType easeType, VariableType kind, qv::Vec3 startValue,
                            qv::Vec3 endValue, float duration, float delay, const std::string& startCallBack,
                            const std::string& updateCallBack, const std::string& endCallBack);

  qv::RoutineHandle launch_;
  bool launched_ = false;
  bool finished_ = false;
};
