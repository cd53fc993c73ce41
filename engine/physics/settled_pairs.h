#pragma once
// Trigger pairs whose contact work would change nothing. Internal to the
// physics facility.
//
// Bullet works out a pair's contacts from the two poses and the contacts it
// kept from before, and nothing else. When that left the kept contacts as they
// were, and neither pose has changed since, working them out again gives the
// same contacts once more: the dispatcher skips the pair. Triggers are where
// that pays: a door's panels rest inside its sensor, and whoever waits in a
// sensor stands still, step after step, while each step costs a penetration
// depth. Pairs with a contact response never skip, since the solver writes
// into their contacts.
#include <cstdint>
#include <map>
#include <set>
#include <utility>

#include <btBulletDynamicsCommon.h>

#include "engine/physics/bullet_types.h"

namespace qv::phys {

class SettledPairs {
 public:
  // The dispatcher's near callback; the dispatcher must be a SettledDispatcher.
  static void nearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info);
  // A body was rebuilt or removed: its pairs start afresh. Costs in
  // proportion to the body's own pairs, so that unloading a scene full of
  // them stays linear.
  void forget(uint64_t serial);
  // After a step: pairs the broadphase no longer offered are let go.
  void endStep();
  size_t size() const { return entries_.size(); }
  // Kept pairs that forget() has looked at, in all.
  size_t forgetVisits() const { return forgetVisits_; }

 private:
  // What the contact work reads of a manifold and of the poses.
  // Compared bit for bit: plain floats and ints, no padding.
  struct Contact {
    float localA[3], localB[3], worldA[3], worldB[3], normal[3], distance;
    int part0, part1, index0, index1;
  };
  struct Contacts {
    int count = 0;
    Contact points[MANIFOLD_CACHE_SIZE] = {};
    bool operator==(const Contacts& o) const;
  };
  struct Entry {
    PoseBits pose0, pose1;
    Contacts contacts;  // after the last contact work
    bool settled = false;
    uint64_t seen = 0;
  };
  static Contacts contactsOf(const btPersistentManifold& m);

  using Key = std::pair<uint64_t, uint64_t>;  // the bodies' serials, in the pair's order
  void erase(std::map<Key, Entry>::iterator it);

  std::map<Key, Entry> entries_;
  std::set<Key> bySecond_;  // every key of entries_, reversed: a body's pairs where it comes second
  uint64_t step_ = 1;
  size_t forgetVisits_ = 0;
  btManifoldArray manifolds_;  // scratch
};

// A dispatcher that skips the settled pairs.
struct SettledDispatcher final : btCollisionDispatcher {
  explicit SettledDispatcher(btCollisionConfiguration* configuration) : btCollisionDispatcher(configuration) {
    setNearCallback(&SettledPairs::nearCallback);
  }
  SettledPairs settled;
};

}  // namespace qv::phys
