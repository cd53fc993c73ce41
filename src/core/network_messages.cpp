/*
 * Ties one float to a view's state stream: the writer appends current(), and the reader passes the
 * received value to apply().
 */
#include "src/core/network_messages.h"

#include "engine/core/world.h"
#include "engine/net/objects/network_session.h"

namespace NetworkMessages {

void BindSaboteurProgressStream(qv::NetworkView& view, qv::Component* owner, std::function<float()> current,
                                std::function<void(float)> apply) {
  qv::World* world = &view.world();
  view.onWriteState(
      [world, current = std::move(current)](std::vector<qv::Value>& out) {
        // Asked at each write, so the stream follows a change of master; other clients append
        // nothing.
        if (qv::NetworkSession::of(*world).isMasterClient()) out.emplace_back(current());
      },
      owner);
  view.onReadState(
      {qv::ValueType::Float}, [apply = std::move(apply)](const qv::NetworkArgs& args) { apply(args.getFloat(0)); },
      owner);
}

}  // namespace NetworkMessages
