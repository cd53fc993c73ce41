/*
 * Lets the dispatcher pass over a trigger pair whose last contact work left its contacts
 * bit-identical, as long as poses and contacts still match what was recorded. The near callback
 * looks up the pair's entry by the two body serials, stamps it with the current step, then either
 * returns early or runs Bullet's default work and records the outcome. endStep() sweeps by that
 * stamp, so it has to follow the step's collision pass. entries_ and bySecond_ hold the same pairs
 * in opposite key order and must change together.
 */
#include "engine/physics/settled_pairs.h"

#include <cstring>
#include <iterator>

#include "engine/physics/physics_body.h"

namespace qv::phys {

namespace {

void copy3(const btVector3& v, float* out) {
  out[0] = float(v.x());
  out[1] = float(v.y());
  out[2] = float(v.z());
}

}  // namespace

bool SettledPairs::Contacts::operator==(const Contacts& o) const {
  // Slots past count are left out. Bitwise, 0.0 and -0.0 differ, which merely costs one more run
  // of the contact work.
  return count == o.count && std::memcmp(points, o.points, sizeof(Contact) * size_t(count)) == 0;
}

SettledPairs::Contacts SettledPairs::contactsOf(const btPersistentManifold& m) {
  Contacts out;
  out.count = m.getNumContacts();
  for (int i = 0; i < out.count; ++i) {
    const btManifoldPoint& p = m.getContactPoint(i);
    Contact& c = out.points[i];
    copy3(p.m_localPointA, c.localA);
    copy3(p.m_localPointB, c.localB);
    copy3(p.m_positionWorldOnA, c.worldA);
    copy3(p.m_positionWorldOnB, c.worldB);
    copy3(p.m_normalWorldOnB, c.normal);
    c.distance = float(p.m_distance1);
    c.part0 = p.m_partId0;
    c.part1 = p.m_partId1;
    c.index0 = p.m_index0;
    c.index1 = p.m_index1;
  }
  return out;
}

void SettledPairs::nearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
  auto* object0 = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
  auto* object1 = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
  const PhysicsBody* body0 = PhysicsBody::of(object0);
  const PhysicsBody* body1 = PhysicsBody::of(object1);
  // Only a pair that has had its contact work, and keeps one manifold.
  SettledPairs& self = static_cast<SettledDispatcher&>(dispatcher).settled;
  auto manifoldOf = [&pair, &self]() -> btPersistentManifold* {
    btManifoldArray& manifolds = self.manifolds_;
    manifolds.resize(0);  // keeps its storage: no allocation per pair and step
    pair.m_algorithm->getAllContactManifolds(manifolds);
    return manifolds.size() == 1 ? manifolds[0] : nullptr;
  };
  btPersistentManifold* manifold = nullptr;
  if (body0 && body1 && (body0->trigger || body1->trigger) && pair.m_algorithm &&
      info.m_dispatchFunc == btDispatcherInfo::DISPATCH_DISCRETE)
    manifold = manifoldOf();
  // Past this point both bodies, the algorithm and the manifold are non-null.
  if (!manifold) {
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
    return;
  }

  auto [it, added] = self.entries_.try_emplace({body0->serial, body1->serial});
  if (added) self.bySecond_.insert({body1->serial, body0->serial});
  Entry& entry = it->second;
  // Stamped before the early return, or endStep() would drop a skipped pair.
  entry.seen = self.step_;
  const PoseBits pose0 = PoseBits::of(object0->getWorldTransform()), pose1 = PoseBits::of(object1->getWorldTransform());
  const Contacts before = contactsOf(*manifold);
  if (entry.settled && entry.pose0 == pose0 && entry.pose1 == pose1 && entry.contacts == before) return;

  btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
  const Contacts after = contactsOf(*manifold);
  entry.pose0 = pose0;
  entry.pose1 = pose1;
  // Example: work that takes a pair from 0 contacts to 1 leaves it unsettled; the next run keeps
  // that contact bit for bit and settles it; the visit after that, with equal poses, is skipped.
  entry.settled = after == before && pair.m_algorithm && manifoldOf() == manifold;
  entry.contacts = after;
}

void SettledPairs::erase(std::map<Key, Entry>::iterator it) {
  // Goes first, because the key is read through the iterator that the next line invalidates.
  bySecond_.erase({it->first.second, it->first.first});
  entries_.erase(it);
}

void SettledPairs::forget(uint64_t serial) {
  // Where it comes first: one run of the map.
  auto it = entries_.lower_bound({serial, 0});
  // For serial 7, keys {7, 3} and {7, 9} are adjacent here, while {2, 7} is found below as {7, 2}.
  while (it != entries_.end() && it->first.first == serial) {
    ++forgetVisits_;
    erase(it++);
  }
  // Where it comes second: one run of the reversed keys.
  auto second = bySecond_.lower_bound({serial, 0});
  while (second != bySecond_.end() && second->first == serial) {
    ++forgetVisits_;
    entries_.erase({second->second, serial});
    second = bySecond_.erase(second);
  }
}

void SettledPairs::endStep() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->second.seen != step_) erase(it++);
    else ++it;
  }
  // Advances only after the sweep: at step 5, entries stamped 5 stay and those stamped 4 go.
  ++step_;
}

}  // namespace qv::phys
