/*
 * Turns the rules of a match into a property map and back. Build writes every key it knows, and
 * Parse reads the same keys into a fresh record, adding a message for each check that fails. The
 * two agree only through key names and value types, so a rule added or retyped in one needs the
 * same change in the other.
 */
#include "src/net/room_properties.h"

#include <algorithm>
#include <cmath>

namespace RoomProperties {

using qv::net::Properties;
using qv::net::Value;

Properties Build(const GameplaySettings& s, int32_t traitorOutfitIndex) {
  Properties p;
  p[AllowedAccusations] = s.allowedAccusations;
  p[CarryLimit] = s.carryLimit;
  p[TimeLimit] = s.timeLimit;
  p[UploadGoal] = s.uploadGoal;
  p[BlueAmount] = s.blueAmount;
  p[GreenAmount] = s.greenAmount;
  p[YellowAmount] = s.yellowAmount;
  p[AllowHeadTurn] = s.allowHeadTurn;
  // A null list is sent as an empty array, so Parse gives back an empty list here, not null.
  p[UploadWarnings] = s.uploadWarnings ? *s.uploadWarnings : qv::net::FloatArray{};
  p[PresetName] = s.presetName;
  p[TraitorOutfitIndex] = traitorOutfitIndex;
  p[AllowSpectators] = s.allowSpectators;
  p[SpectatorDelay] = s.spectatorDelay;
  return p;
}

namespace {

std::string expected(const Properties& p, const char* key, qv::net::ValueType type) {
  auto it = p.find(key);
  std::string want(qv::net::valueTypeName(type));
  if (it == p.end()) return "The room property \"" + std::string(key) + "\" is missing (" + want + " expected)";
  return "The room property \"" + std::string(key) + "\" is " +
         std::string(qv::net::valueTypeName(qv::net::typeOf(it->second))) + " " + qv::net::describe(it->second) +
         ", " + want + " expected";
}

}  // namespace

// Reading goes on after an error, so one pass reports every bad property. A field that fails keeps
// its construction value, so settings is never null but is only complete when ok() holds.
// Unplayable judges the record only if all reads before it succeeded; otherwise it would judge
// received and default values mixed.
Read Parse(const Properties& p) {
  Read r;
  r.settings = std::make_shared<GameplaySettings>();
  GameplaySettings& s = *r.settings;
  auto readInt = [&](const char* key, int32_t& out) {
    if (auto* v = qv::net::property<int32_t>(p, key)) out = *v;
    else r.errors.push_back(expected(p, key, qv::net::ValueType::Int));
  };
  readInt(AllowedAccusations, s.allowedAccusations);
  readInt(CarryLimit, s.carryLimit);
  readInt(TimeLimit, s.timeLimit);
  readInt(UploadGoal, s.uploadGoal);
  readInt(BlueAmount, s.blueAmount);
  readInt(GreenAmount, s.greenAmount);
  readInt(YellowAmount, s.yellowAmount);
  if (auto* v = qv::net::property<bool>(p, AllowHeadTurn)) s.allowHeadTurn = *v;
  else r.errors.push_back(expected(p, AllowHeadTurn, qv::net::ValueType::Bool));
  // Looking for the key first separates an absent property, which is accepted, from a mistyped
  // one, which is an error.
  if (p.count(UploadWarnings)) {
    auto* v = qv::net::property<qv::net::FloatArray>(p, UploadWarnings);
    bool finite = v && std::all_of(v->begin(), v->end(), [](float f) { return std::isfinite(f); });
    // The type is tested first because finite is also false when v is null.
    if (!v) r.errors.push_back(expected(p, UploadWarnings, qv::net::ValueType::FloatArray));
    else if (!finite) r.errors.push_back("The room property \"uploadWarnings\" holds a value that is not a number");
    else s.uploadWarnings = std::make_shared<const std::vector<float>>(*v);
  }
  if (p.count(PresetName)) {
    if (auto* v = qv::net::property<std::string>(p, PresetName)) s.presetName = *v;
    else r.errors.push_back(expected(p, PresetName, qv::net::ValueType::String));
  }
  if (p.count(AllowSpectators)) {
    if (auto* v = qv::net::property<bool>(p, AllowSpectators)) s.allowSpectators = *v;
    else r.errors.push_back(expected(p, AllowSpectators, qv::net::ValueType::Bool));
  }
  if (p.count(SpectatorDelay)) {
    if (auto* v = qv::net::property<int32_t>(p, SpectatorDelay)) s.spectatorDelay = *v;
    else r.errors.push_back(expected(p, SpectatorDelay, qv::net::ValueType::Int));
  }
  // Values a hostile host could choose to make this client build without end.
  if (r.errors.empty())
    if (std::string why = s.Unplayable(); !why.empty()) r.errors.push_back("The room's rules cannot be played: " + why);
  if (auto* v = qv::net::property<int32_t>(p, TraitorOutfitIndex)) {
    // With three outfits, 2 is taken, while 3 is reported as outside 0..2 and the index stays 0.
    if (*v >= 0 && *v < kOutfitCount) r.traitorOutfitIndex = *v;
    else
      r.errors.push_back("The room property \"traitorOutfitIndex\" is " + std::to_string(*v) + ", not an outfit 0.." +
                         std::to_string(kOutfitCount - 1));
  } else {
    r.errors.push_back(expected(p, TraitorOutfitIndex, qv::net::ValueType::Int));
  }
  return r;
}

}  // namespace RoomProperties
