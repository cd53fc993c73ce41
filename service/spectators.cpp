#include "service/spectators.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <set>
#include <unordered_set>

namespace qv::net {

SpectatorRules spectatorRules(const Properties& properties, const ServiceSettings& settings) {
  SpectatorRules rules;
  const bool* allowed = property<bool>(properties, settings.allowSpectatorsProperty);
  rules.allowed = allowed && *allowed && settings.maxSpectatorsPerRoom > 0;
  double delay = settings.defaultSpectatorDelaySeconds;
  if (auto* v = property<int32_t>(properties, settings.spectatorDelayProperty)) delay = *v;
  else if (auto* f = property<float>(properties, settings.spectatorDelayProperty)) delay = *f;
  else if (auto* d = property<double>(properties, settings.spectatorDelayProperty)) delay = *d;
  if (!std::isfinite(delay)) delay = settings.defaultSpectatorDelaySeconds;
  rules.delaySeconds = std::clamp(delay, 0.0, settings.maxSpectatorDelaySeconds);
  return rules;
}

SpectatorFeed::SpectatorFeed(double delaySeconds, const ServiceSettings& settings)
    : delay_(delaySeconds),
      maxBytes_(settings.maxSpectatorBufferBytes),
      maxMessages_(settings.maxSpectatorBufferMessages),
      latestOnly_(settings.latestOnlyMethods) {}

void SpectatorFeed::push(double now, Channel channel, ByteView message, const Send& send) {
  auto head = viewRelayedHead(message);
  if (!head) return;  // the service made it: cannot happen
  Entry e{now, channel, head->index, head->actor, head->objectId, supersedingKeyOf(message, *head),
          Bytes(message.begin(), message.end())};
  bytes_ += e.data.size();
  queue_.push_back(std::move(e));
  release(now, send);
  if (!overBounds()) return;
  compact();
  // Calls and creations alone fill it: they go out early rather than lost,
  // down to an eighth below the bounds, so that the next sweep waits for an
  // eighth of the buffer to come in instead of following every message.
  while (overBounds(7, 8)) {
    ++releasedEarly_;
    Entry oldest = std::move(queue_.front());
    queue_.pop_front();
    bytes_ -= oldest.data.size();
    send(oldest.channel, oldest.data);
    fold(std::move(oldest));
  }
}

uint64_t SpectatorFeed::supersedingKeyOf(ByteView message, const RelayedHead& head) const {
  if (head.index == serviceIndex<StateEvent>()) return supersedingKey(message).value_or(0);
  if (head.index != serviceIndex<RemoteCallEvent>()) return 0;
  auto method = latestOnly_.find(head.method);
  if (method == latestOnly_.end()) return 0;
  // Apart from the states' keys by the message type in the top byte.
  uint64_t ordinal = uint64_t(std::distance(latestOnly_.begin(), method)) + 1;
  return uint64_t(message[0]) << 56 | (ordinal & 0xffffff) << 32 | uint32_t(head.objectId);
}

bool SpectatorFeed::overBounds(size_t num, size_t den) const {
  return bytes_ * den > maxBytes_ * num || queue_.size() * den > maxMessages_ * num;
}

void SpectatorFeed::compact() {
  ++compactions_;
  // The oldest half keeps only what nothing later in the buffer makes stale.
  std::unordered_set<uint64_t> later;
  size_t half = queue_.size() / 2;
  for (size_t i = queue_.size(); i-- > half;)
    if (queue_[i].supersedes != 0) later.insert(queue_[i].supersedes);
  std::vector<bool> stale(half, false);
  for (size_t i = half; i-- > 0;) {
    uint64_t key = queue_[i].supersedes;
    if (key == 0) continue;
    if (!later.insert(key).second) stale[i] = true;
  }
  std::deque<Entry> kept;
  for (size_t i = 0; i < queue_.size(); ++i) {
    if (i < half && stale[i]) {
      bytes_ -= queue_[i].data.size();
      continue;
    }
    kept.push_back(std::move(queue_[i]));
  }
  queue_ = std::move(kept);
}

void SpectatorFeed::release(double now, const Send& send) {
  while (!queue_.empty() && queue_.front().at + delay_ <= now) {
    Entry e = std::move(queue_.front());
    queue_.pop_front();
    bytes_ -= e.data.size();
    send(e.channel, e.data);
    fold(std::move(e));
  }
}

void SpectatorFeed::fold(Entry&& e) {
  if (e.index == serviceIndex<CreationEvent>()) {
    view_.creations.push_back(std::move(e));
  } else if (e.index == serviceIndex<StateEvent>()) {
    auto [state, fresh] = view_.states.try_emplace(e.supersedes);
    if (!fresh) view_.stateBytes -= state->second.data.size();
    view_.stateBytes += e.data.size();
    state->second = std::move(e);
    if (view_.stateBytes > maxBytes_) dropStalestStates();
  } else if (e.index == serviceIndex<RemoteCallEvent>()) {
    // Found by key, not by a walk: one sender's flood of other calls must not
    // slow every latest-only call of the room down.
    const uint64_t key = e.supersedes;
    if (key != 0)
      if (auto same = view_.latestCalls.find(key); same != view_.latestCalls.end()) eraseCall(same->second);
    view_.callBytes += e.data.size();
    view_.calls.push_back(std::move(e));
    if (key != 0) view_.latestCalls[key] = std::prev(view_.calls.end());
    // A match has a few dozen calls worth keeping; a flood of them keeps its newest.
    while (view_.callBytes > maxBytes_ / 4 && view_.calls.size() > 1) eraseCall(view_.calls.begin());
  } else if (e.index == serviceIndex<PlayerEntered>()) {
    auto& actors = view_.actors;
    if (!std::binary_search(actors.begin(), actors.end(), e.actor))
      actors.insert(std::upper_bound(actors.begin(), actors.end(), e.actor), e.actor);
    if (view_.master == 0) view_.master = e.actor;
  } else if (e.index == serviceIndex<PlayerLeft>()) {
    forgetActor(e.actor);
  } else if (e.index == serviceIndex<MasterChanged>()) {
    view_.master = e.actor;
  }
}

void SpectatorFeed::forgetActor(int32_t actor) {
  std::erase(view_.actors, actor);
  auto owned = [actor](const Entry& e) { return !isSceneObject(e.objectId) && ownerOfObject(e.objectId) == actor; };
  std::erase_if(view_.creations, [&](const Entry& e) { return e.actor == actor; });
  std::erase_if(view_.states, [&](const auto& s) {
    bool gone = s.second.actor == actor || owned(s.second);
    if (gone) view_.stateBytes -= s.second.data.size();
    return gone;
  });
  for (auto call = view_.calls.begin(); call != view_.calls.end();) {
    auto next = std::next(call);
    if (owned(*call)) eraseCall(call);
    call = next;
  }
}

void SpectatorFeed::eraseCall(std::list<Entry>::iterator call) {
  view_.callBytes -= call->data.size();
  if (call->supersedes != 0) view_.latestCalls.erase(call->supersedes);
  view_.calls.erase(call);
}

void SpectatorFeed::dropStalestStates() {
  // A match has a few dozen objects; a sender of large states for every
  // object it may touch keeps only its newest, down to an eighth below the
  // bound so that this sweep is rare.
  std::vector<std::pair<double, uint64_t>> byAge;
  for (const auto& [key, e] : view_.states) byAge.emplace_back(e.at, key);
  std::sort(byAge.begin(), byAge.end());
  size_t bytes = view_.stateBytes;
  for (const auto& [at, key] : byAge) {
    if (bytes * 8 <= maxBytes_ * 7) break;
    auto state = view_.states.find(key);
    bytes -= state->second.data.size();
    view_.states.erase(state);
  }
  view_.stateBytes = bytes;
}

void SpectatorFeed::snapshot(const Send& send) const {
  for (const Entry& e : view_.creations) send(Channel::Reliable, e.data);
  for (const auto& [key, e] : view_.states) send(Channel::Reliable, e.data);
  for (const Entry& e : view_.calls) send(Channel::Reliable, e.data);
}

}  // namespace qv::net
