#pragma once
// Who decides for the crew: the master client of a room, or in the tutorial
// the only client. Everywhere else the crew are copies that take no decisions.
namespace qv {
class World;
}

bool isMasterClient(qv::World& world);
bool isTutorial(qv::World& world);
// The tutorial, or the master client.
bool simulatesCrew(qv::World& world);
