#pragma once
// What the service allows; every limit has a default that fits the game.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>

namespace qv::net {

struct ServiceSettings {
  // Larger datagrams are dropped before decoding.
  size_t maxMessageBytes = 4096;
  // Per connection, sustained; bursts of one second's worth pass. The game
  // sends a few remote calls a frame plus movement of every crew member.
  double messagesPerSecond = 1000;
  double roomsCreatedPerMinute = 10;
  // Against guessing the keys of private rooms.
  double joinByNamePerMinute = 30;
  // A connection that sends nothing (clients ping every second) for this long
  // is dropped as timed out.
  double timeoutSeconds = 5;
  // Largest room a client may ask for; asking 0 gets this size.
  uint8_t maxPlayersPerRoom = 16;
  size_t maxRooms = 100000;
  // Room names, game versions, method and template names.
  size_t maxNameBytes = 64;
  // Remote calls that only the master client may send.
  std::set<std::string, std::less<>> masterOnlyMethods{"RpcStartSecurityCountdown", "RpcSetHeadDir"};
  // Templates that only the master client may create: the crew.
  std::set<std::string, std::less<>> masterOnlyTemplates{"CrewBlue", "CrewYellow", "CrewGreen"};
  // Seeds the names the service gives to rooms created without one.
  uint64_t seed = 0x5156;
};

}  // namespace qv::net
