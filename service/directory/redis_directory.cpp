#include "service/directory/redis_directory.h"

#include <cmath>
#include <hiredis/hiredis.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <random>

namespace qv::net {

namespace {

// Keys: "qv:room:<key>" a hash (node, players, max, visible, open, and for
// spectators: watch, watchers, wmax) that lives 5 s unless its node renews
// it; "qv:resv:<room>" player seats handed out and not yet taken, by expiry;
// "qv:wresv:<room>" the same for spectator seats; "qv:open:<version>" rooms that random joins may
// take, oldest first; "qv:node:<address>" a node alive (5 s); "qv:nodes" the
// nodes by room count; "qv:seat:<token>" a seat token (10 s);
// "qv:lookups:<host>" joins by name from one address this minute.
// A room's players are its members and the seats handed out for it; its
// spectators likewise, counted apart, so neither kind of seat takes the other's.
// A seat token names its operation as the RoomOperation's number.
constexpr const char* kCommon = R"lua(
local function now_ms()
  local t = redis.call('TIME')
  return tonumber(t[1]) * 1000 + math.floor(tonumber(t[2]) / 1000)
end
local function looked_up(host, limit)
  local lk = 'qv:lookups:' .. host
  local n = redis.call('INCR', lk)
  if n == 1 then redis.call('EXPIRE', lk, 60) end
  return n <= tonumber(limit)
end
local function hand_seat(resv, token, node, op, k, now, ttl)
  redis.call('ZADD', resv, now + ttl, token)
  redis.call('PEXPIRE', resv, 2 * ttl)
  redis.call('SET', 'qv:seat:' .. token, node .. '\n' .. op .. '\n' .. k .. '\n', 'PX', ttl)
end
local function claim(k, me, token, op, ttl)
  local h = redis.call('HMGET', k, 'node', 'players', 'max', 'open')
  if not h[1] then return nil, 'missing' end
  if h[4] ~= '1' then return nil, 'closed' end
  local resv = 'qv:resv:' .. k
  local now = now_ms()
  local players = tonumber(h[2]) - redis.call('ZREMRANGEBYSCORE', resv, '-inf', now)
  if players >= tonumber(h[3]) then
    redis.call('HSET', k, 'players', players)
    return nil, 'full'
  end
  redis.call('HSET', k, 'players', players + 1)
  if h[1] == me then return {'here', k} end
  hand_seat(resv, token, h[1], op, k, now, ttl)
  return {'move', h[1], k}
end
)lua";

// KEYS[1] room; ARGV me, token, payload, max, visible, open, token ms
constexpr const char* kCreate = R"lua(
if redis.call('EXISTS', KEYS[1]) == 1 then return {'exists'} end
local best, bestScore = nil, nil
local nodes = redis.call('ZRANGE', 'qv:nodes', 0, -1, 'WITHSCORES')
for i = 1, #nodes, 2 do
  if redis.call('EXISTS', 'qv:node:' .. nodes[i]) == 1 then
    local s = tonumber(nodes[i + 1])
    if best == nil or s < bestScore or (s == bestScore and nodes[i] == ARGV[1]) then best, bestScore = nodes[i], s end
  else
    redis.call('ZREM', 'qv:nodes', nodes[i])
  end
end
if best == nil then best = ARGV[1] end
redis.call('ZINCRBY', 'qv:nodes', 1, best)
redis.call('HSET', KEYS[1], 'node', best, 'players', 1, 'max', ARGV[4], 'visible', ARGV[5], 'open', ARGV[6])
redis.call('PEXPIRE', KEYS[1], 10000)
if best == ARGV[1] then return {'here', KEYS[1]} end
redis.call('SET', 'qv:seat:' .. ARGV[2], best .. '\n1\n' .. KEYS[1] .. '\n' .. ARGV[3], 'PX', tonumber(ARGV[7]))
return {'move', best, KEYS[1]}
)lua";

// KEYS[1] room; ARGV me, token, host, limit, token ms
constexpr const char* kJoin = R"lua(
if not looked_up(ARGV[3], ARGV[4]) then return {'limited'} end
local r, why = claim(KEYS[1], ARGV[1], ARGV[2], '3', tonumber(ARGV[5]))
if r then return r end
return {why}
)lua";

// A spectator seat. Its node checks again when the token is taken: a room
// not yet renewed since it was made says nothing of its spectators here.
// KEYS[1] room; ARGV me, token, host, limit, token ms
constexpr const char* kWatch = R"lua(
if not looked_up(ARGV[3], ARGV[4]) then return {'limited'} end
local h = redis.call('HMGET', KEYS[1], 'node', 'watch', 'watchers', 'wmax')
if not h[1] then return {'missing'} end
if h[2] == '0' then return {'nospectators'} end
if h[1] == ARGV[1] then return {'here', KEYS[1]} end
local resv = 'qv:wresv:' .. KEYS[1]
local now = now_ms()
redis.call('ZREMRANGEBYSCORE', resv, '-inf', now)
if h[4] and tonumber(h[3]) + redis.call('ZCARD', resv) >= tonumber(h[4]) then return {'watchersfull'} end
hand_seat(resv, ARGV[2], h[1], '6', KEYS[1], now, tonumber(ARGV[5]))
return {'move', h[1], KEYS[1]}
)lua";

// ARGV me, token, version, token ms
constexpr const char* kMatch = R"lua(
local idx = 'qv:open:' .. ARGV[3]
for _, k in ipairs(redis.call('ZRANGE', idx, 0, 49)) do
  local r, why = claim(k, ARGV[1], ARGV[2], '2', tonumber(ARGV[4]))
  if r then return r end
  redis.call('ZREM', idx, k)
end
return {'none'}
)lua";

// ARGV me, token
constexpr const char* kRedeem = R"lua(
local key = 'qv:seat:' .. ARGV[2]
local v = redis.call('GET', key)
if not v then return {'unknown'} end
local node, op, room = string.match(v, '^([^\n]*)\n([^\n]*)\n([^\n]*)\n')
if node ~= ARGV[1] then return {'other'} end
redis.call('DEL', key)
if op == '6' then
  -- Taken: a spectator now, counted until its node renews the room with it
  -- (a player's seat stays in the room's players from when it is handed out).
  redis.call('ZREM', 'qv:wresv:' .. room, ARGV[2])
  if redis.call('HEXISTS', room, 'watchers') == 1 then redis.call('HINCRBY', room, 'watchers', 1) end
else
  redis.call('ZREM', 'qv:resv:' .. room, ARGV[2])
end
return {'seat', op, room, string.sub(v, #node + #op + #room + 4)}
)lua";

// KEYS[1] room; ARGV me, members, max, visible, open, version, watch, watchers, wmax
constexpr const char* kRenew = R"lua(
local node = redis.call('HGET', KEYS[1], 'node')
if node and node ~= ARGV[1] then return 'taken' end
local resv = 'qv:resv:' .. KEYS[1]
redis.call('ZREMRANGEBYSCORE', resv, '-inf', now_ms())
local players = tonumber(ARGV[2]) + redis.call('ZCARD', resv)
redis.call('HSET', KEYS[1], 'node', ARGV[1], 'players', players, 'max', ARGV[3], 'visible', ARGV[4], 'open', ARGV[5],
           'watch', ARGV[7], 'watchers', ARGV[8], 'wmax', ARGV[9])
redis.call('PEXPIRE', KEYS[1], 5000)
local idx = 'qv:open:' .. ARGV[6]
if ARGV[4] == '1' and ARGV[5] == '1' and players < tonumber(ARGV[3]) then
  redis.call('ZADD', idx, 'NX', now_ms(), KEYS[1])
else
  redis.call('ZREM', idx, KEYS[1])
end
return 'ok'
)lua";

// KEYS[1] room; ARGV me, version
constexpr const char* kClosed = R"lua(
if redis.call('HGET', KEYS[1], 'node') == ARGV[1] then
  redis.call('DEL', KEYS[1], 'qv:resv:' .. KEYS[1], 'qv:wresv:' .. KEYS[1])
  redis.call('ZREM', 'qv:open:' .. ARGV[2], KEYS[1])
end
return 'ok'
)lua";

enum Script {
  kCreateScript, kJoinScript, kWatchScript, kMatchScript, kRedeemScript, kRenewScript, kClosedScript, kScripts
};

using Reply = std::unique_ptr<redisReply, void (*)(void*)>;

std::string randomToken() {
  static thread_local std::random_device entropy;
  char text[33];
  std::snprintf(text, sizeof text, "%08x%08x%08x%08x", entropy(), entropy(), entropy(), entropy());
  return text;
}

std::string element(const redisReply* r, size_t i) {
  if (!r || r->type != REDIS_REPLY_ARRAY || i >= r->elements) return {};
  const redisReply* e = r->element[i];
  return e->type == REDIS_REPLY_STRING || e->type == REDIS_REPLY_STATUS ? std::string(e->str, e->len) : std::string();
}

// The scripts' refusals, as this node words them.
struct Refusal {
  std::string_view head;
  ErrorCode code;
  const char* message;
};
constexpr Refusal kRefusals[] = {
    {"exists", ErrorCode::NameExists, "a room of that name exists"},
    {"missing", ErrorCode::RoomNotFound, "no room of that name"},
    {"full", ErrorCode::RoomFull, "the room is full"},
    {"closed", ErrorCode::RoomClosed, "the room is closed"},
    {"nospectators", ErrorCode::SpectatorsRefused, "the room's host allows no spectators"},
    {"watchersfull", ErrorCode::RoomFull, "every spectator seat is taken"},
    {"none", ErrorCode::NoRandomRoom, "no open room available"},
    {"limited", ErrorCode::RateLimited, "too many join attempts, try again later"},
    {"unknown", ErrorCode::SeatRefused, "the seat token is not known here: forged, used already or expired"},
    {"other", ErrorCode::SeatRefused, "the seat token is for another node"},
};
const Refusal* refusalFor(std::string_view head) {
  for (const Refusal& r : kRefusals)
    if (r.head == head) return &r;
  return nullptr;
}

}  // namespace

std::optional<std::pair<std::string, uint16_t>> parseRedisUrl(std::string_view url) {
  constexpr std::string_view scheme = "redis://";
  if (url.substr(0, scheme.size()) != scheme) return std::nullopt;
  std::string_view rest = url.substr(scheme.size());
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  size_t colon = rest.rfind(':');
  std::string host(rest.substr(0, colon));
  if (host.empty() || host.find_first_of("/@") != std::string::npos) return std::nullopt;
  if (colon == std::string_view::npos) return std::make_pair(host, uint16_t(6379));
  std::string_view digits = rest.substr(colon + 1);
  if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  unsigned port = unsigned(std::stoul(std::string(digits)));
  if (port == 0 || port > 65535) return std::nullopt;
  return std::make_pair(host, uint16_t(port));
}

namespace {

bool isError(const redisReply* r) { return r && r->type == REDIS_REPLY_ERROR; }
std::string text(const redisReply* r) { return r && r->str ? std::string(r->str, r->len) : std::string(); }
// The script cache was emptied (SCRIPT FLUSH, a failover to a replica that
// never saw them): loading them again is all it takes.
bool noScript(const redisReply* r) { return isError(r) && text(r).rfind("NOSCRIPT", 0) == 0; }

constexpr const char* kScriptBodies[kScripts] = {kCreate, kJoin, kWatch, kMatch, kRedeem, kRenew, kClosed};

}  // namespace

// One connection to Redis with the scripts loaded; gone on the first error,
// whether the link broke or Redis refused (READONLY, OOM, ...): either way
// the directory is not keeping this node's state, so it is treated as lost.
struct RedisDirectory::Redis {
  redisContext* context = nullptr;
  std::array<std::string, kScripts> sha;
  std::string fault;  // the error reply that ended this connection's use
  ~Redis() {
    if (context) redisFree(context);
  }
  bool ok() const { return context && context->err == 0 && fault.empty(); }
  std::string why() const {
    if (!fault.empty()) return fault;
    return context && context->err ? context->errstr : "no answer";
  }
  // Keeps the first error reply as the fault; true when r is a usable answer.
  bool usable(const redisReply* r) {
    if (!r) return false;
    if (isError(r) && fault.empty()) fault = text(r);
    return !isError(r);
  }
  static void arguments(const std::vector<std::string>& args, std::vector<const char*>& argv, std::vector<size_t>& lengths) {
    for (const auto& a : args) argv.push_back(a.data()), lengths.push_back(a.size());
  }
  Reply command(const std::vector<std::string>& args) {
    std::vector<const char*> argv;
    std::vector<size_t> lengths;
    arguments(args, argv, lengths);
    auto* r = static_cast<redisReply*>(redisCommandArgv(context, int(args.size()), argv.data(), lengths.data()));
    return Reply(r, freeReplyObject);
  }
  void append(const std::vector<std::string>& args) {
    std::vector<const char*> argv;
    std::vector<size_t> lengths;
    arguments(args, argv, lengths);
    redisAppendCommandArgv(context, int(args.size()), argv.data(), lengths.data());
  }
  Reply next() {
    void* r = nullptr;
    if (redisGetReply(context, &r) != REDIS_OK) return Reply(nullptr, freeReplyObject);
    return Reply(static_cast<redisReply*>(r), freeReplyObject);
  }
  bool loadScripts() {
    for (int i = 0; i < kScripts && ok(); ++i) {
      auto reply = command({"SCRIPT", "LOAD", std::string(kCommon) + kScriptBodies[i]});
      if (!usable(reply.get())) return false;
      sha[i] = text(reply.get());
    }
    return ok();
  }
  // EVALSHA of a loaded script with its keys and arguments.
  std::vector<std::string> eval(Script s, const std::vector<std::string>& keys, const std::vector<std::string>& args) const {
    std::vector<std::string> out{"EVALSHA", sha[s], std::to_string(keys.size())};
    out.insert(out.end(), keys.begin(), keys.end());
    out.insert(out.end(), args.begin(), args.end());
    return out;
  }
  // A script's answer; scripts gone from Redis are loaded again and the
  // call made once more. Any other error reply ends the connection's use.
  Reply script(Script s, const std::vector<std::string>& keys, const std::vector<std::string>& args) {
    Reply reply = command(eval(s, keys, args));
    if (noScript(reply.get()) && loadScripts()) reply = command(eval(s, keys, args));
    usable(reply.get());
    return reply;
  }
};

RedisDirectory::RedisDirectory(RedisDirectoryOptions options) : options_(std::move(options)) {
  thread_ = std::thread([this] { run(); });
}

RedisDirectory::~RedisDirectory() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  work_.notify_one();
  thread_.join();
}

void RedisDirectory::ask(DirectoryRequest request) {
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(request));
  }
  work_.notify_one();
}

void RedisDirectory::publish(std::vector<PublishedRoom> rooms, bool everyRoom) {
  DirectoryRequest r = directoryRequest(DirectoryRequest::Kind::Publish);
  r.rooms = std::move(rooms);
  r.everyRoom = everyRoom;
  {
    std::lock_guard lock(mutex_);
    // Every room's state as of now makes the renewals still waiting stale:
    // while Redis is slow they are replaced, not piled up once a second.
    if (everyRoom)
      std::erase_if(requests_, [](const DirectoryRequest& q) { return q.kind == DirectoryRequest::Kind::Publish; });
    requests_.push_back(std::move(r));
  }
  work_.notify_one();
}

bool RedisDirectory::take(DirectoryAnswer& answer) {
  std::lock_guard lock(mutex_);
  if (answers_.empty()) return false;
  answer = std::move(answers_.front());
  answers_.pop_front();
  return true;
}

void RedisDirectory::answer(DirectoryAnswer a) {
  {
    std::lock_guard lock(mutex_);
    answers_.push_back(std::move(a));
  }
  if (options_.wake) options_.wake();
}

void RedisDirectory::note(std::string text, bool warning) {
  DirectoryAnswer a;
  a.outcome = DirectoryAnswer::Outcome::Note;
  a.code = warning ? ErrorCode::DirectoryUnavailable : ErrorCode::None;
  a.message = std::move(text);
  answer(std::move(a));
}

void RedisDirectory::run() {
  using Clock = std::chrono::steady_clock;
  std::unique_ptr<Redis> redis;
  auto nextConnect = Clock::now();
  std::string where = options_.redisHost + ":" + std::to_string(options_.redisPort);
  bool everUp = false;
  // One warning when the directory goes and one line when it is back; what
  // failed in between is counted into that line rather than logged each time.
  uint64_t failedAttempts = 0, refused = 0;
  auto connect = [&] {
    nextConnect = Clock::now() + std::chrono::seconds(1);
    ++stats_.operations[size_t(DirectoryOp::Register)];
    auto r = std::make_unique<Redis>();
    double whole = std::floor(options_.timeoutSeconds);
    timeval timeout{long(whole), long((options_.timeoutSeconds - whole) * 1e6)};
    r->context = redisConnectWithTimeout(options_.redisHost.c_str(), options_.redisPort, timeout);
    if (r->ok()) redisSetTimeout(r->context, timeout);
    // Up only when Redis takes writes: a replica or a full Redis answers, but
    // keeps nothing of this node.
    if (r->loadScripts()) r->usable(r->command({"SET", "qv:node:" + options_.nodeAddress, "1", "PX", "5000"}).get());
    if (r->ok()) {
      redis = std::move(r);
      stats_.up.set(1);
      if (!everUp) {
        note("room directory at " + where, false);
      } else {
        note("room directory reachable again at " + where + " after " + std::to_string(failedAttempts) +
                 " failed attempts to reach it" +
                 (refused ? ", " + std::to_string(refused) + " requests refused meanwhile" : std::string()) +
                 "; this node's rooms are registered again within a second",
             false);
      }
      everUp = true;
      failedAttempts = refused = 0;
      return;
    }
    ++stats_.failures[size_t(DirectoryOp::Register)];
    if (!everUp && failedAttempts == 0)
      note("room directory at " + where + " cannot be reached (" + r->why() +
           "); work across nodes is refused until it answers, tried every second");
    ++failedAttempts;
  };
  auto lost = [&](const std::string& what) {
    if (!redis) return;
    std::string why = redis->why();
    redis.reset();
    stats_.up.set(0);
    note("room directory at " + where + " lost (" + what + ": " + why +
         "); this node's rooms play on, new work across nodes is refused until it is back");
  };
  for (;;) {
    std::deque<DirectoryRequest> requests;
    bool stopping = false;
    {
      std::unique_lock lock(mutex_);
      work_.wait_for(lock, std::chrono::milliseconds(200), [&] { return stop_ || !requests_.empty(); });
      stopping = stop_;
      requests.swap(requests_);
    }
    if (!redis && Clock::now() >= nextConnect) connect();
    for (const DirectoryRequest& request : requests) {
      if (request.kind == DirectoryRequest::Kind::Publish) {
        // Away from Redis, renewals are dropped: the next full one registers all.
        if (redis) publishNow(*redis, request.rooms, request.everyRoom);
        if (redis && !redis->ok()) lost("renewing the rooms");
        continue;
      }
      DirectoryAnswer a;
      if (redis) {
        a = serve(*redis, request);
        if (!redis->ok()) lost("a request");
      }
      if (!redis) {
        a = {};
        a.outcome = DirectoryAnswer::Outcome::Refused;
        a.code = ErrorCode::DirectoryUnavailable;
        a.message = "the room directory cannot be reached now; try again shortly";
        ++refused;
      }
      a.ticket = request.ticket;
      if (request.ticket != 0) answer(std::move(a));
    }
    if (stopping) break;  // after the last requests: the rooms closed on the way out
  }
  // Leaving: the node's rooms go at once rather than when they expire.
  if (redis) {
    redis->command({"DEL", "qv:node:" + options_.nodeAddress});
    redis->command({"ZREM", "qv:nodes", options_.nodeAddress});
  }
}


DirectoryAnswer RedisDirectory::serve(Redis& redis, const DirectoryRequest& q) {
  DirectoryAnswer a;
  a.outcome = DirectoryAnswer::Outcome::Refused;
  const std::string& me = options_.nodeAddress;
  std::string token = randomToken();
  std::string tokenMs = std::to_string(int64_t(std::ceil(options_.seatTokenSeconds * 1000)));
  DirectoryOp op = DirectoryOp::Create;
  Reply reply(nullptr, freeReplyObject);
  switch (q.kind) {
    case DirectoryRequest::Kind::Create:
      reply = redis.script(kCreateScript, {"qv:room:" + q.room},
                           {me, token, q.payload, std::to_string(q.maxPlayers), q.visible ? "1" : "0",
                            q.open ? "1" : "0", tokenMs});
      break;
    case DirectoryRequest::Kind::Join:
    case DirectoryRequest::Kind::Watch:
      op = DirectoryOp::Lookup;
      reply = redis.script(q.kind == DirectoryRequest::Kind::Join ? kJoinScript : kWatchScript, {"qv:room:" + q.room},
                           {me, token, q.host, std::to_string(int(options_.joinByNamePerMinute)), tokenMs});
      break;
    case DirectoryRequest::Kind::Match:
      op = DirectoryOp::Match;
      reply = redis.script(kMatchScript, {}, {me, token, q.version, tokenMs});
      break;
    case DirectoryRequest::Kind::Redeem:
      op = DirectoryOp::Seat;
      reply = redis.script(kRedeemScript, {}, {me, q.token});
      break;
    case DirectoryRequest::Kind::Closed:
    case DirectoryRequest::Kind::Publish:  // not asked here
      op = DirectoryOp::Release;
      reply = redis.script(kClosedScript, {"qv:room:" + q.room}, {me, q.version});
      break;
  }
  ++stats_.operations[size_t(op)];
  if (!reply || reply->type == REDIS_REPLY_ERROR) {
    // The connection is given up (see Redis): the loss is logged once there.
    ++stats_.failures[size_t(op)];
    a.code = ErrorCode::DirectoryUnavailable;
    a.message = "the room directory failed to answer";
    return a;
  }
  std::string head = element(reply.get(), 0);
  auto room = [&](size_t i) {
    std::string key = element(reply.get(), i);
    return key.rfind("qv:room:", 0) == 0 ? key.substr(8) : key;
  };
  if (head == "here") {
    a.outcome = DirectoryAnswer::Outcome::Here;
    a.room = room(1);
  } else if (head == "move") {
    a.outcome = DirectoryAnswer::Outcome::Move;
    a.address = element(reply.get(), 1);
    a.room = room(2);
    a.token = token;
  } else if (head == "seat") {
    a.outcome = DirectoryAnswer::Outcome::Seat;
    std::string operation = element(reply.get(), 1);
    a.operation = operation == "1"   ? RoomOperation::Create
                  : operation == "2" ? RoomOperation::JoinRandom
                  : operation == "6" ? RoomOperation::Watch
                                     : RoomOperation::JoinByName;
    a.room = room(2);
    a.payload = element(reply.get(), 3);
  } else if (const Refusal* refusal = refusalFor(head)) {
    if (head == "limited") ++stats_.operations[size_t(DirectoryOp::Limit)];
    a.code = refusal->code;
    a.message = refusal->message;
  } else if (q.kind != DirectoryRequest::Kind::Closed) {
    ++stats_.failures[size_t(op)];
    a.code = ErrorCode::DirectoryUnavailable;
    a.message = "the room directory gave an answer this node does not understand";
  }
  return a;
}

void RedisDirectory::publishNow(Redis& redis, const std::vector<PublishedRoom>& rooms, bool everyRoom, bool retry) {
  const std::string& me = options_.nodeAddress;
  size_t commands = 0;
  if (everyRoom) {
    ++stats_.operations[size_t(DirectoryOp::Register)];
    redis.append({"SET", "qv:node:" + me, "1", "PX", "5000"});
    redis.append({"ZADD", "qv:nodes", std::to_string(rooms.size()), me});
    commands += 2;
  }
  for (const PublishedRoom& r : rooms) {
    redis.append(redis.eval(kRenewScript, {"qv:room:" + r.room},
                            {me, std::to_string(r.members), std::to_string(r.maxPlayers), r.visible ? "1" : "0",
                             r.open ? "1" : "0", r.version, r.spectators ? "1" : "0", std::to_string(r.watchers),
                             std::to_string(r.maxWatchers)}));
    ++commands;
  }
  size_t taken = 0;
  bool reload = false;
  for (size_t i = 0; i < commands; ++i) {
    Reply reply = redis.next();
    if (!reply) {
      ++stats_.failures[size_t(DirectoryOp::Register)];
      return;
    }
    // Renewals say the same again: after the scripts are loaded once more
    // the whole batch is simply sent again.
    if (noScript(reply.get())) reload = true;
    else if (!redis.usable(reply.get())) ++stats_.failures[size_t(DirectoryOp::Register)];
    if (reply->type == REDIS_REPLY_STRING && std::string_view(reply->str, reply->len) == "taken") ++taken;
  }
  if (!redis.ok()) return;
  if (reload) {
    if (retry && redis.loadScripts()) publishNow(redis, rooms, everyRoom, false);
    return;
  }
  // Said again only when the count changes, not at every renewal.
  if (everyRoom && taken != heldElsewhere_) {
    if (taken > 0)
      note(std::to_string(taken) +
           " of this node's rooms are held by another node in the directory (taken while it was away): they play on "
           "here, unlisted");
    heldElsewhere_ = taken;
  }
}

}  // namespace qv::net
