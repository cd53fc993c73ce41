#pragma once
// Carries an object's position, rotation, animator parameters and playback
// speed to the other clients: the owner sends about 15 updates a second on the
// unreliable channel; the others keep a short buffer and show the object a little behind
// the newest update, interpolating between the two updates around that moment,
// so remote bodies move smoothly whatever the spacing of the packets.
#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/math/types.h"
#include "engine/net/objects/network_view.h"

namespace qv {

class Animator;

class MovementSync final : public Component {
 public:
  float sendRate = 15;               // updates per second
  float interpolationDelay = 0.12f;  // seconds behind the newest update
  float teleportDistance = 5;        // a jump this far between updates is not smoothed
  bool syncAnimator = true;

  static constexpr int32_t kStreamTag = 1;
  static constexpr size_t kMaxBuffered = 32;

  void awake() override;
  void update() override;

  size_t bufferedUpdates() const { return buffer_.size(); }
  // An animator parameter that this client sets on the copy by itself (the
  // end of a match makes the other player's character dance): the owner's
  // updates leave it alone from now on.
  void keepLocal(const std::string& parameter) { keptLocal_.insert(parameter); }

 private:
  struct Snapshot {
    double time = 0;  // the sender's clock
    Vec3 position;
    Quat rotation;
    std::vector<float> floats;
    int32_t bools = 0;
    float playbackSpeed = -1;  // below 0: not sent
  };
  void write(std::vector<Value>& out);
  void read(const NetworkArgs& args);
  void apply(const Snapshot& a, const Snapshot& b, float t);
  Animator* animator() const;

  Ref<NetworkView> view_;
  std::deque<Snapshot> buffer_;
  double offset_ = 0;  // our clock minus the sender's, as seen on the fastest updates
  // While the owner's connection is coming back its objects stand still;
  // the animator's speed before, to go on with.
  std::optional<float> pausedSpeed_;
  bool haveOffset_ = false;
  std::set<std::string, std::less<>> keptLocal_;
  mutable Ref<Animator> animator_;
};

}  // namespace qv
