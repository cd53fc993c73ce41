// Frame cost of the station with its crew, headless, on the master client:
// a service and two client worlds over the in-memory hub, the master creating
// 12, 48 and 192 crew members that walk, wait and turn their heads for 600
// simulated seconds. Prints the mean and 99th percentile of the master's frame,
// split into the navigation step, the physics steps and the rest; the other
// client's frame (movement replay of the crew) for comparison.
//
//   world-bench [--seconds S] [--crew N ...] [--rooms R] [--repeat K] [--frames FILE]
//
// The run is deterministic, so --repeat runs each crew size K times and keeps,
// frame by frame, the cheapest of the K: what other programs on a shared
// machine add to a frame drops out, the frame's own work stays.
// --frames writes every measured frame of the master (milliseconds) to FILE as
// comma-separated values, one run after another, to look for periodic spikes.
// The game's station is used when its scene is in the assets; --rooms builds
// a station of R × R rooms here instead (with the crew and the station grown
// together the crowd's density stays the same).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <unistd.h>

#include "engine/animation/animator.h"
#include "engine/animation/register.h"
#include "engine/core/scenes.h"
#include "engine/core/world.h"
#include "engine/navigation/navigation.h"
#include "engine/net/objects/network_session.h"
#include "engine/net/objects/register.h"
#include "engine/net/transport/memory_transport.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/registration.h"
#include "engine/ui/register.h"
#include "service/service.h"
#include "src/core/gameplay_settings.h"
#include "src/crew/crew_components.h"
#include "src/crew/path_finder.h"
#include "src/crew/spawn_bot.h"
#include "src/game/game_world.h"
#include "src/net/register.h"
#include "src/crew/sync_head_rotation.h"

using namespace qv;
using Json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Serves both as the file name looked for in the assets and as the scene name both clients load
// and wait for, so the two have to agree.
constexpr const char* kStationScene = "SpaceStation";

// ---------------------------------------------------------------- the station

constexpr float kPitch = 20;       // metres between room centres
// Metres along each side of a square room. With a pitch of 20 this leaves 6 metres between
// neighbouring rooms, which the corridors bridge.
constexpr float kRoomSize = 14;

// Makes a scene object in the JSON form that the scene loader reads. Despite the name it adds no
// shape; what the object is depends on the components passed in.
Json box(const std::string& name, Vec3 at, Json components) {
  return {{"name", name}, {"position", {at.x, at.y, at.z}}, {"components", std::move(components)}};
}

Json floorAt(const std::string& name, Vec3 at, Vec3 size) {
  return box(name, {at.x, -0.05f, at.z},
             {{{"type", "NavSurface"}, {"size", {size.x, 0.1f, size.z}}},
              {{"type", "BoxCollider"}, {"size", {size.x, 0.1f, size.z}}}});
}

// Rooms with walls, corridors with door triggers, a waypoint group per room
// and a spawn area per room under "GameManager".
Json stationScene(int rooms) {
  Json objects = Json::array();
  Json groups = Json::array();
  Json areas = Json::array();
  uint32_t seed = 7;
  // A linear congruential generator that wraps at 32 bits. The comma first advances the seed, then
  // returns its upper 24 bits divided by 2^24: a value from 0 up to but not including 1, which a
  // float holds exactly. The fixed start makes the station the same in both clients and in every
  // run; adding a call or changing the order of the calls gives another station and so other
  // figures.
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u, float(seed >> 8) / float(1u << 24); };
  for (int i = 0; i < rooms; ++i)
    for (int j = 0; j < rooms; ++j) {
      std::string room = "Room" + std::to_string(i) + std::to_string(j);
      Vec3 c{i * kPitch, 0, j * kPitch};
      objects.push_back(floorAt(room, c, {kRoomSize, 0, kRoomSize}));
      float h = kRoomSize / 2;
      // Sides 0 and 1 stand at x = +7 and -7 from the room's centre, sides 2 and 3 at z = +7 and
      // -7. The walls are 3 high and centred at 1.5, so they stand on the floor.
      for (int side = 0; side < 4; ++side) {
        Vec3 at = c + (side == 0 ? Vec3{h, 1.5f, 0} : side == 1 ? Vec3{-h, 1.5f, 0} : side == 2 ? Vec3{0, 1.5f, h} : Vec3{0, 1.5f, -h});
        Vec3 size = side < 2 ? Vec3{0.2f, 3, kRoomSize} : Vec3{kRoomSize, 3, 0.2f};
        objects.push_back(box(room + "Wall" + std::to_string(side), at,
                              {{{"type", "BoxCollider"}, {"size", {size.x, size.y, size.z}}}}));
      }
      // Each room adds only the corridors towards its next neighbours in x and z, so none is made
      // twice. Rooms at the far edge skip theirs: 4 × 4 rooms get 24 corridors, a single room
      // none.
      for (int d = 0; d < 2; ++d) {
        bool alongX = d == 0;
        if ((alongX ? i : j) + 1 >= rooms) continue;
        Vec3 mid = c + (alongX ? Vec3{kPitch / 2, 0, 0} : Vec3{0, 0, kPitch / 2});
        // 20 - 14 + 1 = 7 metres long for a gap of 6, so the corridor reaches half a metre into
        // the room at each end. Without that overlap the surfaces would only touch at their edges.
        Vec3 size = alongX ? Vec3{kPitch - kRoomSize + 1, 0, 3} : Vec3{3, 0, kPitch - kRoomSize + 1};
        std::string corridor = room + (alongX ? "East" : "North");
        objects.push_back(floorAt(corridor, mid, size));
        // A trigger reports who passes but blocks nobody, so the crew can walk through it while
        // physics has overlaps to track.
        objects.push_back(box(corridor + "Door", {mid.x, 1.5f, mid.z},
                              {{{"type", "BoxCollider"}, {"size", {3, 3, 3}}, {"isTrigger", true}}}));
      }
      Json waypoints = Json::array();
      // The two low bits of k pick the corner: k = 1 is (+4.5, -4.5), k = 2 is (-4.5, +4.5). All
      // four lie 2.5 metres inside the walls.
      for (int k = 0; k < 4; ++k) {
        Vec3 at = c + Vec3{(k & 1 ? 4.5f : -4.5f), 0, (k & 2 ? 4.5f : -4.5f)};
        // The random part stretches the 4 seconds to less than 12, so the waits do not all end
        // together.
        Json w = box(room + "Spot" + std::to_string(k), at,
                     {{{"type", "Waypoint"}, {"warteZeit", 4 + 8 * next()}}});
        w["rotation"] = {0, 360 * next(), 0};
        waypoints.push_back(w);
      }
      groups.push_back({{"name", room + "Spots"}, {"children", waypoints}});
      // 12 metres wide in a room of 14, which keeps a metre free to each wall.
      areas.push_back(box(room + "Spawn", {c.x, 0.5f, c.z}, {{{"type", "BoxArea"}, {"size", {12, 1, 12}}}}));
    }
  objects.push_back({{"name", "Waypoints"}, {"children", groups}});
  // runStation finds the spawner by this object name; the spawn areas hang below it as children.
  objects.push_back({{"name", "GameManager"}, {"components", {{{"type", "SpawnBot"}}}}, {"children", areas}});
  return {{"objects", objects}};
}

// All three kinds of crew carry the same parts and differ only in waitFactor and in whether they
// turn their heads by themselves. SyncHeadRotation is on each of them, so the measuring loop
// follows even those that never turn. The capsule is 1.8 high and centred at 0.9, which puts its
// foot at the object's origin; the body is kinematic, so forces and gravity do not move it.
Json crewTemplate(const std::string& name, float waitFactor, bool turnsHead) {
  Json components = {
      {{"type", "NetworkView"}},
      {{"type", "UniqueBotName"}},
      {{"type", "MovementSync"}},
      {{"type", "NavMeshAgent"}, {"speed", 1.4}, {"acceleration", 8}, {"angularSpeed", 360}, {"stoppingDistance", 0.3}},
      {{"type", "Animator"}, {"createRig", true}},
      {{"type", "PathFinder"}, {"waitFactor", waitFactor}},
      {{"type", "SyncHeadRotation"}},
      {{"type", "CapsuleCollider"}, {"center", {0, 0.9, 0}}, {"radius", 0.35}, {"height", 1.8}},
      {{"type", "Rigidbody"}, {"isKinematic", true}, {"useGravity", false}},
  };
  if (turnsHead) components.push_back({{"type", "RandomShoulderCheck"}});
  return {{"name", name}, {"components", components}};
}

// Creates the folder with its parents and writes one template per crew colour. Each stream is a
// temporary, so its file is flushed and closed at the end of its statement, before a world can
// read it.
void writeAssets(const fs::path& folder) {
  fs::create_directories(folder / "templates");
  std::ofstream(folder / "templates" / "botBlue.json") << crewTemplate("botBlue", 1, true).dump(1);
  std::ofstream(folder / "templates" / "botYellow.json") << crewTemplate("botYellow", 1, false).dump(1);
  std::ofstream(folder / "templates" / "botGreen.json") << crewTemplate("botGreen", 2, false).dump(1);
}

// ---------------------------------------------------------------- worlds

WorldOptions quiet(const fs::path& folder, const std::string& tag, uint64_t seed) {
  // Logging and saved settings are off so that file and console output do not enter the frame
  // times. Each tag gets a data folder of its own, since three worlds run in one process.
  WorldOptions o;
  o.platform.logToConsole = false;
  o.platform.logToFile = false;
  o.platform.persistentSettings = false;
  o.platform.logTag = tag;
  o.platform.dataFolder = (folder / ("data-" + tag)).string();
  o.assetsFolder = folder.string();
  o.seed = seed;
  return o;
}

// Scenes and templates name their components by a "type" text, so the kinds have to be registered
// before the first of them is instantiated.
void registerKinds(ComponentRegistry& r) {
  registerCrewComponents(r);
  registerNetComponents(r);
  nav::registerNavigationComponents(r);
  phys::registerPhysicsComponents(r);
  registerAnimationComponents(r);
  registerWidgetComponents(r);
}

// Brackets one engine step inside a frame phase with timing hooks: one hook
// before the step's own (made by `make`) and one after it.
struct PhaseTimer {
  // Adds up over all runs of the phase, as one frame can hold several physics steps. The timer
  // never clears it; the measuring loop sets it to zero before each frame of the master.
  double frameSeconds = 0;
  Clock::time_point started;
  template <class Make>
  PhaseTimer(World& world, FramePhase phase, Make make) {
    // The hooks keep a pointer to this object, so it must not be moved or copied and must live as
    // long as the world is stepped.
    world.addHook(phase, [this](World&) { started = Clock::now(); });
    // Hooks of a phase run in the order they were added, so make() must be what first creates the
    // engine part. If that part existed already, its hook would come before the starting one and
    // its time would be missed.
    make();
    world.addHook(phase, [this](World&) {
      frameSeconds += std::chrono::duration<double>(Clock::now() - started).count();
    });
  }
};

struct Figures {
  // Seconds, one entry per measured frame in each vector; the same index means the same frame in
  // all of them.
  std::vector<double> total, navigation, physics, rest, other;

  // Frame by frame the cheaper of the two (the same frames of a repeated run).
  void keepCheapest(const Figures& o) {
    auto least = [](std::vector<double>& a, const std::vector<double>& b) {
      for (size_t i = 0; i < a.size() && i < b.size(); ++i) a[i] = std::min(a[i], b[i]);
    };
    // The total decides, and the parts move along with it, so they still add up to it. With 5 = 2
    // + 1 + 2 in one run and 4 = 1 + 2 + 1 in the other, the second is kept whole, even though its
    // physics part is dearer.
    for (size_t i = 0; i < total.size() && i < o.total.size(); ++i)
      if (o.total[i] < total[i]) {
        total[i] = o.total[i];
        navigation[i] = o.navigation[i];
        physics[i] = o.physics[i];
        rest[i] = o.rest[i];
      }
    // The other client's frame has no parts to keep together, so each entry is judged by itself.
    least(other, o.other);
  }
};

double mean(const std::vector<double>& v) {
  double s = 0;
  for (double x : v) s += x;
  return v.empty() ? 0 : s / double(v.size());
}
// Takes a copy because nth_element reorders it; only the wanted rank is put in place, which is
// cheaper than a full sort. 36000 frames give index 35640.
double p99(std::vector<double> v) {
  if (v.empty()) return 0;
  size_t k = std::min(v.size() - 1, size_t(double(v.size()) * 0.99));
  std::nth_element(v.begin(), v.begin() + long(k), v.end());
  return v[k];
}

// The frame times of one run, plus counts that show whether the crew really was there and moving,
// so that a cheap frame is not just an empty station.
struct RunResult {
  Figures figures;
  int crew = 0;
  int otherCrew = 0;
  int waiting = 0;
  int headTurnsSeen = 0;
  int errors = 0;
};

// Where the crew walk: the game's own station, or one built here.
struct StationChoice {
  bool game = false;  // assets/scenes/SpaceStation.json with every component kind of the game
  int rooms = 4;      // built here: rooms × rooms
};

std::unique_ptr<World> makeClient(const fs::path& folder, const StationChoice& station, const std::string& tag,
                                  uint64_t seed) {
  // The built station needs only the registered kinds and the templates in the temporary folder.
  // The game's own scene can use any of its components, so it gets a full game world and the real
  // assets.
  if (!station.game) {
    auto w = std::make_unique<World>(quiet(folder, tag, seed));
    registerKinds(w->registry());
    return w;
  }
  GameWorldOptions o;
  o.dataFolder = (folder / ("data-" + tag)).string();
  o.assetsFolder = QV_ASSETS_DIR;
  o.logTag = tag;
  o.logToConsole = false;
  o.logToFile = false;
  o.persistentSettings = false;
  o.seed = seed;
  return createGameWorld(o);
}

RunResult runStation(const fs::path& folder, const StationChoice& station, int crewCount, double seconds,
                     std::FILE* frameLog) {
  RunResult result;
  // Declared before the worlds and so destroyed after them, as their network clients work through
  // it.
  net::MemoryHub hub;
  Log serviceLog("service", "", false);
  World serviceWorld(quiet(folder, "service", 1));
  // The name is the address that both clients pass to connect() further down.
  auto endpoint = hub.listen("game");
  net::Service service(*endpoint, {}, serviceLog, 0);
  // The service runs inside a small world of its own and takes its time from there, so it follows
  // simulated time like the clients and a run does not depend on the speed of the machine.
  serviceWorld.addHook(FramePhase::Network, [&](World& w) {
    service.tick(w.time().realtimeAsDouble);
    service.poll();
  });

  // Fixed seeds, different for each client: repeated runs must be alike frame by frame for
  // keepCheapest to compare them.
  std::unique_ptr<World> masterWorld = makeClient(folder, station, "master", 11);
  std::unique_ptr<World> otherWorld = makeClient(folder, station, "other", 12);
  World& master = *masterWorld;
  World& other = *otherWorld;
  auto masterLog = master.log().capture();
  // Before anything else makes the navigation and physics of the master.
  PhaseTimer navigation(master, FramePhase::Animation, [&] { nav::Navigation::of(master); });
  PhaseTimer physics(master, FramePhase::Physics, [&] { phys::PhysicsWorld::of(master); });
  for (World* w : {&master, &other}) {
    nav::Navigation::of(*w).setCacheEnabled(false);
    NetworkSession::of(*w).setClientFactory(NetworkSession::memoryFactory(hub));
    auto rules = GameplaySettings::PublicDefault();
    // The third colour takes what the division leaves over, so the sum is always crewCount: 12
    // gives 4, 4, 4 and 50 gives 16, 16, 18.
    rules->blueAmount = crewCount / 3;
    rules->yellowAmount = crewCount / 3;
    rules->greenAmount = crewCount - 2 * (crewCount / 3);
    GameplaySettings::setSingleton(*w, rules);
    // Each client builds the same scene for itself, as stationScene depends on nothing but the
    // number of rooms. The game's own station is loaded later, once both are in the room.
    if (!station.game)
      SceneLoader(*w).instantiateScene(stationScene(station.rooms), "station.json", w->scenes().activeHandle());
  }

  const double dt = 1.0 / 60;
  auto stepAll = [&] {
    serviceWorld.frame(dt);
    master.frame(dt);
    other.frame(dt);
  };
  // Steps everything for up to 600 frames, ten simulated seconds, until the condition holds. It is
  // tested once more after the last step, so one met just then still counts.
  auto until = [&](auto done) {
    for (int i = 0; i < 600 && !done(); ++i) stepAll();
    return done();
  };
  NetworkSession& ms = NetworkSession::of(master);
  NetworkSession& os = NetworkSession::of(other);
  ms.connect("game", "world-bench");
  os.connect("game", "world-bench");
  // The order matters, and || stops at the first failure: both must be connected, then the master
  // opens the room, and only when it is in there is a name for the other to join. The wait for two
  // players lets the master know of the other client before any crew exists.
  if (!until([&] { return ms.isConnected() && os.isConnected(); }) || !ms.createRoom({"world-bench"}) ||
      !until([&] { return ms.inRoom(); }) || !os.joinRoom(ms.room()->name) ||
      !until([&] { return os.inRoom() && ms.room()->playerCount() == 2; })) {
    std::fprintf(stderr, "world-bench: the two clients did not meet in a room\n");
    std::exit(1);
  }
  if (station.game) {
    ms.loadScene(kStationScene);
    os.loadScene(kStationScene);
    if (!until([&] { return master.scenes().activeName() == kStationScene && other.scenes().activeName() == kStationScene; })) {
      std::fprintf(stderr, "world-bench: the station did not load\n");
      std::exit(1);
    }
  }
  SceneObject* manager = master.find("GameManager");
  SpawnBot* spawner = manager ? manager->getComponent<SpawnBot>() : nullptr;
  if (!spawner) {
    std::fprintf(stderr, "world-bench: the station has no crew spawner on \"GameManager\"\n");
    std::exit(1);
  }
  // Called in the master's world only; the other client gets its crew over the network.
  spawner->BotsSpawnen();
  for (int i = 0; i < 120; ++i) stepAll();  // settle: copies arrive, first paths planned

  // References instead of raw pointers, since a copy can be destroyed during the run; get() then
  // gives null and the entry is skipped. The list is taken once, so copies that arrive later are
  // not followed.
  std::vector<Ref<SyncHeadRotation>> copies;
  for (auto* h : other.findComponents<SyncHeadRotation>()) copies.emplace_back(h);
  // Starts as facing forward, so a head already turned at the first measured frame counts as one
  // turn.
  std::vector<bool> lastForward(copies.size(), true);

  int frames = int(seconds / dt);
  Figures& f = result.figures;
  for (int i = 0; i < frames; ++i) {
    serviceWorld.frame(dt);
    // The timers only add up, so without this each frame would also contain all earlier ones.
    navigation.frameSeconds = physics.frameSeconds = 0;
    // The service was stepped before the clock starts, so its work counts for neither client.
    auto t0 = Clock::now();
    master.frame(dt);
    double total = std::chrono::duration<double>(Clock::now() - t0).count();
    auto t1 = Clock::now();
    other.frame(dt);
    f.other.push_back(std::chrono::duration<double>(Clock::now() - t1).count());
    f.total.push_back(total);
    f.navigation.push_back(navigation.frameSeconds);
    f.physics.push_back(physics.frameSeconds);
    // What is left of the frame after the two timed steps: scripts, animation, networking and
    // whatever else runs in it.
    f.rest.push_back(total - navigation.frameSeconds - physics.frameSeconds);
    // Written after both clients' times were taken, so the output does not enter this frame's
    // figures.
    if (frameLog)
      std::fprintf(frameLog, "%d,%d,%.4f,%.4f,%.4f,%.4f\n", crewCount, i, total * 1e3, navigation.frameSeconds * 1e3,
                   physics.frameSeconds * 1e3, f.rest.back() * 1e3);
    // Counts changes, not glances: looking aside and back again makes two. This shows that head
    // turns cross the network.
    for (size_t k = 0; k < copies.size(); ++k)
      if (SyncHeadRotation* h = copies[k].get(); h && h->headForward != lastForward[k]) {
        lastForward[k] = h->headForward;
        ++result.headTurnsSeen;
      }
  }
  result.crew = int(master.findComponents<PathFinder>().size());
  result.otherCrew = int(other.findComponents<PathFinder>(true).size());
  for (auto* p : master.findComponents<PathFinder>()) result.waiting += p->isWaiting;
  result.errors = masterLog->count(LogLevel::Error);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 600;
  StationChoice station;
  // The game's station is the default whenever its scene file exists; giving --rooms switches back
  // to the built one.
  station.game = fs::exists(fs::path(QV_ASSETS_DIR) / "scenes" / (std::string(kStationScene) + ".json"));
  std::vector<int> counts;
  std::string frameFile;
  int repeat = 1;
  // Each option takes one value, so several crew sizes need --crew several times: --crew 12 --crew
  // 48. An unknown option, or one at the end without its value, prints the usage and ends with 2.
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--seconds" && i + 1 < argc) seconds = std::atof(argv[++i]);
    else if (a == "--crew" && i + 1 < argc) counts.push_back(std::atoi(argv[++i]));
    else if (a == "--frames" && i + 1 < argc) frameFile = argv[++i];
    else if (a == "--repeat" && i + 1 < argc) repeat = std::clamp(std::atoi(argv[++i]), 1, 100);
    else if (a == "--rooms" && i + 1 < argc) station.rooms = std::max(1, std::atoi(argv[++i])), station.game = false;
    else {
      std::fprintf(stderr, "usage: world-bench [--seconds S] [--crew N ...] [--rooms R] [--repeat K] [--frames FILE]\n");
      return 2;
    }
  }
  if (counts.empty()) counts = {12, 48, 192};
  // Written as a negation so that NaN is caught as well as zero and negative numbers; atof gives 0
  // for text that is no number.
  if (!(seconds > 0)) seconds = 600;

  std::FILE* frameLog = nullptr;
  if (!frameFile.empty()) {
    // Opened before the temporary folder is made, so a path that cannot be written leaves nothing
    // behind.
    frameLog = std::fopen(frameFile.c_str(), "w");
    if (!frameLog) {
      std::fprintf(stderr, "world-bench: cannot write %s\n", frameFile.c_str());
      return 2;
    }
    std::fprintf(frameLog, "crew,frame,total,navigation,physics,rest\n");
  }
  // The process id keeps benches that run at the same time out of each other's folders.
  fs::path folder = fs::temp_directory_path() / ("qv-world-bench-" + std::to_string(::getpid()));
  writeAssets(folder);
  if (station.game)
    std::printf("station: the game's \"%s\"; %.0f simulated seconds at 60 frames/s\n", kStationScene, seconds);
  else
    std::printf("station: built here, %d rooms with corridors and door triggers, %d waypoints; %.0f simulated seconds at 60 frames/s\n",
                station.rooms * station.rooms, station.rooms * station.rooms * 4, seconds);
  if (repeat > 1)
    std::printf("master client frame, milliseconds (mean / p99), each frame the cheapest of %d runs:\n", repeat);
  else
    std::printf("master client frame, milliseconds (mean / p99):\n");
  std::printf("%6s %17s %17s %17s %17s %10s %17s\n", "crew", "total", "navigation", "physics", "rest",
              "per crew", "other client");
  for (int n : counts) {
    RunResult r = runStation(folder, station, n, seconds, frameLog);
    // Each repeat builds all worlds anew, so frame i is the same moment of the simulation in each.
    // Only the frame times are merged; the counts printed below come from the first run, while the
    // frame log receives every run.
    for (int k = 1; k < repeat; ++k) r.figures.keepCheapest(runStation(folder, station, n, seconds, frameLog).figures);
    const Figures& f = r.figures;
    auto cell = [](const std::vector<double>& v) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%7.4f / %7.4f", mean(v) * 1e3, p99(v) * 1e3);
      return std::string(buf);
    };
    // Divides by the crew found at the end, not by the number asked for; the max avoids dividing
    // by zero when none is there.
    double perCrew = mean(f.total) * 1e3 / std::max(1, r.crew);
    std::printf("%6d %17s %17s %17s %17s %10.5f %17s\n", r.crew, cell(f.total).c_str(), cell(f.navigation).c_str(),
                cell(f.physics).c_str(), cell(f.rest).c_str(), perCrew, cell(f.other).c_str());
    // Shows each row as soon as its size is done, even when the output goes to a pipe or a file.
    std::fflush(stdout);
    std::printf("       (other client holds %d copies; %d waiting at the end; %d head turns seen there; %d error lines)\n",
                r.otherCrew, r.waiting, r.headTurnsSeen, r.errors);
  }
  if (frameLog) std::fclose(frameLog);
  // All worlds that used the folder were destroyed when runStation returned.
  fs::remove_all(folder);
  return 0;
}
