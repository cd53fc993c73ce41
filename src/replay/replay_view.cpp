/*
 * Plays a recording back as moving markers on a map, driven by one clock, replayTime, in seconds
 * of the match. start() finds the recorder and builds the markers, slider marks and accusation
 * slots; update() then draws the moment the clock stands at and moves the clock on. Clock and
 * slider feed each other: during play the clock sets the slider, during a drag the slider sets the
 * clock. Markers, samples and accusations share the recorder's tracking index, so sprites must
 * keep its order and length.
 */
#include "src/replay/replay_view.h"

#include <algorithm>
#include <cmath>

#include "engine/core/world.h"
#include "engine/math/math.h"
#include "engine/render/renderers.h"
#include "engine/ui/image.h"
#include "engine/ui/layout.h"
#include "src/core/gameplay_settings.h"
#include "src/core/network_messages.h"
#include "src/localization/settings.h"
#include "src/localization/stringtable.h"

using Kind = ReplayManager::MovableTypes;

namespace {

// This helper and the ones below accept null, so callers can pass a missing child or an expired
// reference straight in.
qv::Renderer* rendererOf(qv::SceneObject* object) {
  return object ? object->getComponent<qv::Renderer>() : nullptr;
}

qv::SceneObject* firstChild(qv::SceneObject* object) {
  return object && object->childCount() > 0 ? object->child(0) : nullptr;
}

void setMaterialColor(qv::SceneObject* object, qv::Color color) {
  if (qv::Renderer* r = rendererOf(object))
    if (qv::Material* m = r->material(0)) m->setColor(color);
}

void setShown(qv::SceneObject* object, bool shown) {
  if (object) object->setActive(shown);
}

// Turns the clock into a sample key: 12.7 gives 12, the sample at or just before that moment.
int32_t wholeSeconds(float t) { return TruncateToInt(t); }

// The shape of a marker seen from above, for players who cannot tell the
// colours apart: a mesh and a turn about the vertical.
struct MarkerShape {
  const char* mesh;
  qv::Vec3 euler;
};

MarkerShape shapeOf(BotColors color) {
  switch (color) {
    case BotColors::Blue: return {"cube", {}};             // a square
    case BotColors::Green: return {"sphere", {}};          // a circle
    case BotColors::Yellow: return {"cube", {0, 45, 0}};   // a diamond
  }
  return {"sphere", {}};
}

MarkerShape shapeOf(Kind kind) {
  switch (kind) {
    case Kind::botBlue: return shapeOf(BotColors::Blue);
    case Kind::botGreen: return shapeOf(BotColors::Green);
    case Kind::botYellow: return shapeOf(BotColors::Yellow);
    case Kind::security: return {"capsule", {0, 0, 90}};  // a bar
    // The traitor's own marker is a plain sphere; the shape of its disguise goes on the ring, see
    // updateTraitorColor.
    case Kind::saboteur: break;
  }
  return {"sphere", {}};
}

void setShape(qv::SceneObject* object, const MarkerShape& shape) {
  auto* renderer = object ? object->getComponent<qv::MeshRenderer>() : nullptr;
  if (!renderer) return;
  renderer->mesh = shape.mesh;
  object->setLocalRotation(qv::euler(shape.euler));
}

}  // namespace

qv::Color ReplayView::colorOf(Kind kind) {
  switch (kind) {
    case Kind::botGreen: return kGreen;
    case Kind::botBlue: return kBlue;
    case Kind::botYellow: return kYellow;
    // White belongs to no crew colour, so the traitor stands out while its ring carries the
    // disguise.
    case Kind::saboteur: return qv::Color::white();
    case Kind::security: return kRed;
  }
  return qv::Color::white();
}

qv::Color ReplayView::colorOf(BotColors color) {
  switch (color) {
    case BotColors::Blue: return kBlue;
    case BotColors::Green: return kGreen;
    case BotColors::Yellow: return kYellow;
  }
  return kGreen;
}

// The handlers drop the message's argument, which is why sliderValueChanged reads the value from
// the slider itself.
void ReplayView::awake() {
  offer("didPressPauseButton", [this](const qv::MessageArg&) { didPressPauseButton(); });
  offer("didPressSpeedButton", [this](const qv::MessageArg&) { didPressSpeedButton(); });
  offer("goBackToMainMenu", [this](const qv::MessageArg&) { goBackToMainMenu(); });
  offer("sliderPointerDown", [this](const qv::MessageArg&) { sliderPointerDown(); });
  offer("sliderPointerUp", [this](const qv::MessageArg&) { sliderPointerUp(); });
  offer("sliderValueChanged", [this](const qv::MessageArg&) { sliderValueChanged(); });
}

void ReplayView::start() {
  world().input().setPointerLocked(false);
  qv::SceneObject* holder = world().find("ReplayManager");
  ReplayManager* found = holder ? holder->getComponent<ReplayManager>() : nullptr;
  replayManager = found ? found : ReplayManager::rm(world());
  // Returning here leaves replayIsRunning false. The helpers below dereference recording()
  // unchecked, so start() and update() must test it before calling them.
  if (!recording()) {
    // Only a match opens this screen; without one there is nothing to play.
    world().log().warning("The replay screen opened without a recording", object().name());
    fillAccusationsBar();
    showPauseState();
    return;
  }
  createMarkers();
  replayIsRunning = true;
  placeSliderMarks();
  fillAccusationsBar();
  showPauseState();
}

void ReplayView::createMarkers() {
  const ReplayManager& rec = *recording();
  // Sized up front with empty references: a marker that cannot be made leaves a gap instead of
  // shifting the indices of those after it.
  sprites.assign(rec.movableInfos.size(), {});
  for (size_t i = 0; i < rec.movableInfos.size(); ++i) {
    qv::SceneObject* marker = world().instantiate(bot, {}, {});
    if (!marker) continue;  // the missing template is logged
    sprites[i] = marker;
    Kind kind = rec.movableInfos[i];
    setMaterialColor(marker, colorOf(kind));
    if (Data::Settings::ColourBlindCrew(world())) setShape(marker, shapeOf(kind));
    marker->setLocalScale({2, 2, 2});
    // The traitor's marker keeps its ring and the others hide theirs. Without a saboteur in the
    // recording the index stays -1 and updateTraitorColor does nothing.
    if (kind == Kind::saboteur) traitorMovableIndex = int32_t(i);
    else setShown(firstChild(marker), false);
  }
}

void ReplayView::placeSliderMarks() {
  const ReplayManager& rec = *recording();
  if (qv::ui::Slider* slider = timeSlider.get()) {
    // From here on the slider's value is a time in seconds, so it can be exchanged with replayTime
    // without scaling.
    slider->maxValue = float(rec.lastUpdateTime);
    slider->setValueWithoutNotify(0);
  }
  for (const Accusation& a : rec.accusations) placeSliderMark(a.time, a.success ? kGreen : kRed);
  for (int32_t warning : rec.uploadWarnings) placeSliderMark(float(warning), kBlue);
}

void ReplayView::placeSliderMark(float time, qv::Color color) {
  qv::ui::RectTransform* area = timeSliderArea.get();
  if (!area) return;
  qv::SceneObject* mark = world().instantiate(sliderMarker);
  if (!mark) return;
  if (auto* image = mark->getComponent<qv::ui::Image>()) image->color = color;
  std::optional<qv::ui::Rect> rect = qv::ui::canvasRectOf(area->object());
  float w = rect ? rect->width : 0;
  // Positions count from the middle of the area. With a width of 400 and a recording of 200
  // seconds, a mark at 50 gives 400 * 50 / 200 - 200 = -100; time 0 gives -200 and time 200 gives
  // 200.
  float last = float(recording()->lastUpdateTime);
  // A recording of no length has every mark at its start.
  float x = last > 0 ? w * time / last + w * -0.5f : w * -0.5f;
  mark->setParent(&area->object(), false);
  if (auto* r = mark->getComponent<qv::ui::RectTransform>()) r->anchoredPosition = {x, 0};
  // Beneath the slider's own parts.
  mark->setSiblingIndex(0);
}

void ReplayView::fillAccusationsBar() {
  qv::SceneObject* bar = accusationsBar.get();
  qv::SceneObject* slot = firstChild(bar);
  if (!slot) {
    world().log().error("ReplayView needs an accusation bar with a slot", object().name());
    return;
  }
  setShown(firstChild(slot), false);
  auto* slotRect = slot->getComponent<qv::ui::RectTransform>();
  // Side by side, growing away from the edge the slot is anchored to.
  float step = slotRect ? slotRect->sizeDelta.x + 8.0f : 0.0f;
  // For a slot 40 wide anchored at the right, step is -48, so the slot with index 2 sits 96 to the
  // left of the first.
  if (slotRect && slotRect->anchorMin.x > 0.5f) step = -step;
  int wanted = GameplaySettings::singleton(world())->allowedAccusations;
  // Counting starts at the slots the bar already has, so a bar with enough of them gets no more,
  // and none are removed.
  for (int i = bar->childCount(); i < wanted; ++i) {
    qv::SceneObject* copy = world().instantiate(accusationSlot, {}, {}, bar);
    if (!copy) return;
    if (auto* r = copy->getComponent<qv::ui::RectTransform>(); r && slotRect)
      r->anchoredPosition = slotRect->anchoredPosition + qv::Vec2{step * float(i), 0};
    setShown(firstChild(copy), false);
  }
}

void ReplayView::update() {
  qv::ui::Slider* slider = timeSlider.get();
  bool held = slider && slider->isPressed();
  if (held && !isDraggingSlider) sliderPointerDown();
  // While paused nothing on the screen changes, but a drag must still redraw the moment under the
  // slider.
  if (!replayIsRunning && !isDraggingSlider) return;
  if (recording()) {
    updateMarkerPositions();
    updateAccusations();
    updateTraitorColor();
    updateDataTexts();
  }
  if (isDraggingSlider) {
    // A press and release within one frame still shows the moment it chose.
    if (!held) sliderPointerUp();
    return;
  }
  // The slider gets the time just drawn, before the clock moves on. At speed 4 a frame of 0.02
  // seconds advances the clock by 0.08.
  if (slider) slider->setValueWithoutNotify(replayTime);
  replayTime += world().time().deltaTime * float(replaySpeed);
}

void ReplayView::updateMarkerPositions() {
  const ReplayManager& rec = *recording();
  int32_t k = wholeSeconds(replayTime);
  // At 12.25 seconds k is 12 and f is 0.25: the marker stands a quarter of the way from sample 12
  // to sample 13.
  float f = replayTime - float(k);
  auto from = rec.positionUpdates.find(k);
  auto to = rec.positionUpdates.find(k + 1);
  // Both neighbouring samples are needed, so play stops on reaching the last key, and the markers
  // stay where they were last drawn. The pause call is a toggle; without its check, dragging to
  // the end would start playback.
  if (from == rec.positionUpdates.end() || to == rec.positionUpdates.end()) {
    // The end of the recording.
    if (replayIsRunning) didPressPauseButton();
    return;
  }
  const float m = rec.yPositionMultiplier;
  for (size_t i = 0; i < sprites.size(); ++i) {
    qv::SceneObject* marker = sprites[i].get();
    if (!marker || i >= from->second.size() || i >= to->second.size()) continue;
    qv::Vec3 a = from->second[i], b = to->second[i];
    // Heights are stretched by the multiplier and raised by 1: with a multiplier of 2, a height of
    // 3 is drawn at 7.
    marker->setPosition(qv::lerp(qv::Vec3{a.x, 1 + a.y * m, a.z}, qv::Vec3{b.x, 1 + b.y * m, b.z}, f));
  }
}

void ReplayView::updateAccusations() {
  const ReplayManager& rec = *recording();
  // Counted afresh from the start, so jumping back in time also takes marks away again. With two
  // wrong accusations behind the clock, slots 0 and 1 show their marks.
  int wrong = 0;
  for (const Accusation& a : rec.accusations)
    if (a.time < replayTime && !a.success) ++wrong;
  if (qv::SceneObject* bar = accusationsBar.get())
    for (int j = 0; j < bar->childCount(); ++j) setShown(firstChild(bar->child(j)), j < wrong);

  int32_t second = wholeSeconds(replayTime);
  for (const Accusation& a : rec.accusations) {
    if (wholeSeconds(a.time) != second) continue;
    // The accusation's second spans many frames; the entry in flashingSprites keeps them from
    // starting a flash each. It lasts about 1.3 seconds, longer than that second at normal speed.
    // A second accusation of the same marker within that time starts no flash of its own.
    if (std::find(flashingSprites.begin(), flashingSprites.end(), a.movableIndex) != flashingSprites.end()) continue;
    if (a.movableIndex < 0 || size_t(a.movableIndex) >= sprites.size()) continue;
    flashingSprites.push_back(a.movableIndex);
    startRoutine(Flash(a.movableIndex, a.success ? kGreen : kRed));
  }
}

qv::Routine ReplayView::Flash(int32_t index, qv::Color color) {
  qv::Ref<qv::SceneObject> marker = sprites[size_t(index)];
  // The colour is read before the flash paints over it. Two flashes overlapping on one marker
  // would remember the flash colour and leave it there, which the list of flashing markers
  // prevents.
  qv::Color remembered = qv::Color::white();
  if (qv::Renderer* r = rendererOf(marker.get()))
    if (qv::Material* m = r->material(0)) remembered = m->color();
  setMaterialColor(marker.get(), color);
  co_await qv::wait::seconds(0.3);
  setMaterialColor(marker.get(), remembered);
  co_await qv::wait::seconds(1);
  // Every flash lasts as long, so the oldest entry is this one's.
  if (!flashingSprites.empty()) flashingSprites.erase(flashingSprites.begin());
}

void ReplayView::updateTraitorColor() {
  const ReplayManager& rec = *recording();
  if (traitorMovableIndex < 0 || size_t(traitorMovableIndex) >= sprites.size()) return;
  // The last change at or before the clock wins, which relies on colorChanges being in time order.
  // With Blue at 0 and Yellow at 40, the ring is blue at 39.9 and yellow at 40. Green remains if
  // no change applies yet.
  BotColors color = BotColors::Green;
  for (const ReplayColorChange& c : rec.colorChanges)
    if (c.time <= replayTime) color = c.newColor;
  RingLook look{color, Data::Settings::ColourBlindCrew(world())};
  // ringShows_ starts empty, so the first call writes the ring whatever the colour.
  if (ringShows_ == look) return;
  ringShows_ = look;
  qv::SceneObject* ring = firstChild(sprites[size_t(traitorMovableIndex)].get());
  setMaterialColor(ring, colorOf(color));
  // The disguise's shape as a plate under the traitor's marker.
  if (look.patterns) {
    MarkerShape plate = shapeOf(color);
    // Green's sphere is swapped for a cylinder, which is a circle from above as well.
    setShape(ring, {color == BotColors::Green ? "cylinder" : plate.mesh, plate.euler});
  }
}

void ReplayView::updateDataTexts() {
  const ReplayManager& rec = *recording();
  auto sample = rec.progressUpdates.find(wholeSeconds(replayTime));
  // Between samples the numbers are not blended, so they step once per recorded second; without a
  // sample the last texts stay.
  if (sample == rec.progressUpdates.end()) return;
  auto rules = GameplaySettings::singleton(world());
  const ReplayViewStrings& texts = Stringtable::ReplayView(world());
  if (qv::ui::Text* t = uploadText.get())
    t->text = texts.Upload() + ": " + std::to_string(TruncateToInt(sample->second.uploadedData)) + "/" +
              std::to_string(rules->uploadGoal);
  if (qv::ui::Text* t = carryText.get())
    t->text = texts.Download() + ": " + std::to_string(TruncateToInt(sample->second.carryData)) + "/" +
              std::to_string(rules->carryLimit);
}

void ReplayView::showPauseState() {
  setShown(pauseButtonImage.get(), replayIsRunning);
  setShown(continueButtonImage.get(), !replayIsRunning);
}

// Switches between the two states, so code that wants a pause must check replayIsRunning first.
void ReplayView::didPressPauseButton() {
  replayIsRunning = !replayIsRunning;
  showPauseState();
}

void ReplayView::didPressSpeedButton() {
  // Cycles through 1, 2 and 4: 4 * 2 = 8, and 8 % 7 is 1 again.
  replaySpeed = (replaySpeed * 2) % 7;
  if (qv::ui::Text* t = replaySpeedText.get()) t->text = "x" + std::to_string(replaySpeed);
}

void ReplayView::goBackToMainMenu() { world().scenes().load(NetworkMessages::MainMenuSceneIndex); }

// Grabbing the slider pauses the replay, and sliderPointerUp does not resume it: the viewer
// presses continue to play on from the chosen moment.
void ReplayView::sliderPointerDown() {
  isDraggingSlider = true;
  if (replayIsRunning) didPressPauseButton();
  if (qv::ui::Slider* slider = timeSlider.get()) replayTime = slider->value;
}

void ReplayView::sliderPointerUp() { isDraggingSlider = false; }

void ReplayView::sliderValueChanged() {
  // The press that moved the slider arrived this frame, before this screen saw it.
  qv::ui::Slider* slider = timeSlider.get();
  if (!isDraggingSlider && slider && slider->isPressed()) sliderPointerDown();
  if (isDraggingSlider && slider) replayTime = slider->value;
}
