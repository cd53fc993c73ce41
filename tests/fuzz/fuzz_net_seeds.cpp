// fuzz_net_seeds DIR: one file per sample message, for the fuzzer to start from.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "engine/net/protocol/messages.h"

using namespace qv::net;

// Sample messages are built as typed values, encoded to bytes and collected in one list, then
// written out by index. A wrong argument count ends with 2 before anything is created.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_net_seeds DIR\n");
    return 2;
  }
  std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  // The literals pick the type each value is stored as: bool, 32-bit integer, float, double,
  // string and float array. RemoteCall and StateEvent below carry the whole list.
  std::vector<Value> values = {true, int32_t(-3), 0.5f, 1767225600000.0, std::string("StationStatus.TimeIsUp"),
                               FloatArray{0.4f, 0.8f}};
  Properties rules = {{"carryLimit", int32_t(40)}, {"allowHeadTurn", true},
                      {"uploadWarnings", FloatArray{0.4f, 0.8f}}, {"presetName", std::string("Default")}};
  std::vector<Bytes> seeds;
  for (const ClientMessage& m : std::vector<ClientMessage>{
           Hello{kProtocolVersion, "1"}, CreateRoom{"abc", 2, false, true, rules}, JoinRandomRoom{}, JoinRoom{"abc"},
           LeaveRoom{}, RemoteCall{1001, "RpcEndGame", Delivery::All, values}, StateUpdate{5, {0.25f}},
           CreateObject{1002, "CrewBlue", {1, 2, 3}, {0, 0, 0, 1}}, MarkMasterOnly{{5}}, Ping{1}, ClaimSeat{"t"},
           WatchRoom{"abc"}})
    seeds.push_back(encode(m));
  // Service messages follow the twelve client ones in the same list, so they become seed-12 to
  // seed-25. Inserting a client message shifts these numbers.
  for (const ServiceMessage& m : std::vector<ServiceMessage>{
           Welcome{1}, HelloRefused{ErrorCode::VersionRefused, "no"},
           RoomEntered{false, "abc", 2, false, true, rules, 2, 1, {1, 2}},
           OperationFailed{RoomOperation::JoinByName, ErrorCode::RoomFull, "full"}, RoomLeft{}, PlayerEntered{2},
           PlayerLeft{2, true}, MasterChanged{2}, RemoteCallEvent{1, 1001, "RpcSetHeadDir", true, {false}},
           StateEvent{1, 5, values}, CreationEvent{1, 1001, "PlayerMultiplayer", {}, {}}, Pong{1},
           MoveToNode{RoomOperation::Create, "127.0.0.1:7778", "t"}, WatcherCount{2}})
    seeds.push_back(encode(m));
  // Encoded messages may hold zero or newline bytes, hence binary mode and a write by explicit
  // length.
  for (size_t i = 0; i < seeds.size(); ++i) {
    std::ofstream out(dir / ("seed-" + std::to_string(i)), std::ios::binary);
    out.write(reinterpret_cast<const char*>(seeds[i].data()), std::streamsize(seeds[i].size()));
  }
  std::printf("wrote %zu seeds to %s\n", seeds.size(), dir.c_str());
  return 0;
}
