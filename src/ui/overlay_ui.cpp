/*
 * Shows the state of the match on screen: time, upload progress, load carried, hints, messages,
 * accusations and watchers. The match pushes values in through static functions, which look up the
 * world's one registered overlay and do nothing without it. awake prepares the widgets and hides
 * them, and ActivateUI later reveals those that suit the local player's role. lateUpdate then lets
 * hints and the interaction bar expire and follows input device and connection. Values behind
 * translated texts are remembered so that Beschriften can write them again in another language.
 */
#include "src/ui/overlay_ui.h"

#include <algorithm>

#include "engine/core/world.h"
#include "engine/ui/widget_copy.h"
#include "src/core/connection_notice.h"
#include "src/core/gameplay_settings.h"
#include "src/core/match_roles.h"
#include "src/localization/stringtable.h"
#include "src/localization/text_format.h"
#include "src/ui/hud_pictures.h"

namespace {

struct OverlayUIState {
  // Set by awake and released by onDestroy.
  qv::Ref<OverlayUI> singleton;
};

// A mark's "used" icon: the first child of its first child.
qv::SceneObject* usedIcon(qv::SceneObject& mark) {
  qv::SceneObject* slot = mark.childCount() > 0 ? mark.child(0) : nullptr;
  return slot && slot->childCount() > 0 ? slot->child(0) : nullptr;
}

void setShown(qv::SceneObject* object, bool shown) {
  if (object) object->setActive(shown);
}

// Switches the whole object and not just the component. An empty reference is skipped.
template <class W>
void setShown(const qv::Ref<W>& widget, bool shown) {
  if (W* w = widget.get()) w->object().setActive(shown);
}

void setText(const qv::Ref<qv::ui::Text>& label, const std::string& value) {
  if (qv::ui::Text* t = label.get()) t->text = value;
}

// Bars are shown and hidden through their parent, so that the surround goes together with the
// fill.
qv::SceneObject* frameOf(const qv::Ref<qv::ui::RectTransform>& bar) {
  qv::ui::RectTransform* r = bar.get();
  return r ? r->object().parent() : nullptr;
}

// value / whole as the share of a bar; rules without a whole give an empty bar
// rather than an anchor at infinity.
float shareOf(float value, int whole) {
  // A NaN is unequal to itself and would pass through clamp unchanged, so it is caught here.
  // Otherwise 30 of 120 gives 0.25 and 150 of 120 gives 1.
  if (whole <= 0 || !(value == value)) return 0;
  return std::clamp(value / float(whole), 0.0f, 1.0f);
}

}  // namespace

OverlayUI* OverlayUI::singleton(qv::World& world) {
  OverlayUIState* state = world.findState<OverlayUIState>();
  return state ? state->singleton.get() : nullptr;
}

void OverlayUI::awake() {
  world().state<OverlayUIState>().singleton = this;
  // The component is disabled rather than the object, because ActivateUI switches the label's
  // object on again but leaves the component alone.
  if (isTutorial(world())) {
    // The tutorial has no clock: the label stays off for good.
    if (qv::ui::Text* t = txtTimeLeft.get()) t->setEnabled(false);
  } else {
    buildAccusationMarks();
  }
  // A picture assigned in the scene takes precedence; the drawn one fills in only where none is
  // set.
  if (qv::ui::Image* mark = centreMark.get(); mark && !mark->sprite) mark->sprite = centreMarkSprite(world());
  if (qv::ui::Image* shoulder = shoulderCheckImage.get(); shoulder && !shoulder->sprite)
    shoulder->sprite = shoulderCheckSprite(world());
  hideAll();
  Stringtable::OnLanguageChanged(*this, [this] { Beschriften(); });
}

// Pushes the remembered values through their usual setters. Before the first time value, or with
// no message showing, that part is skipped. A running message keeps its remaining time, since its
// clearing routine is not touched.
void OverlayUI::Beschriften() {
  if (secondsPassed_) SetSecondsPassed(world(), *secondsPassed_);
  if (makeMessage_) setText(txtInfo, makeMessage_());
  SetWatchers(world(), watchers_);
}

void OverlayUI::onDestroy() {
  OverlayUIState& state = world().state<OverlayUIState>();
  if (state.singleton.get() == this) state.singleton.reset();
}

void OverlayUI::buildAccusationMarks() {
  qv::SceneObject* row = accusationsBar.get();
  if (!row || row->childCount() == 0) {
    world().log().error("OverlayUI needs an accusation row with a mark template", object().name());
    return;
  }
  qv::SceneObject* mark = row->child(0);
  if (qv::SceneObject* icon = usedIcon(*mark)) icon->setActive(false);
  else world().log().error("OverlayUI: the accusation mark has no \"used\" icon", mark->name());
  // Marks are only added up to this number; a row that already holds more keeps them.
  int wanted = GameplaySettings::singleton(world())->allowedAccusations;
  // Side by side, one mark's width plus a gap apart, growing away from the
  // edge the template is anchored to.
  auto* templateRect = mark->getComponent<qv::ui::RectTransform>();
  // A template 40 wide gives a step of 48, so the second mark sits 48 and the third 96 from the
  // first.
  float step = templateRect ? templateRect->sizeDelta.x + 8.0f : 0.0f;
  // Anchored in the right half, the row has to grow to the left to stay on screen.
  if (templateRect && templateRect->anchorMin.x > 0.5f) step = -step;
  // The template is child 0, so with three accusations allowed and one child present the loop
  // makes marks 1 and 2, and i also serves as the number of steps to move.
  for (int i = row->childCount(); i < wanted; ++i) {
    qv::SceneObject* copy = qv::ui::copyWidgetTree(world(), *mark, nullptr);
    copy->setParent(row, false);
    if (auto* r = copy->getComponent<qv::ui::RectTransform>()) r->anchoredPosition.x += step * float(i);
    if (qv::SceneObject* icon = usedIcon(*copy)) icon->setActive(false);
  }
}

// Empties texts as well as hiding frames, so nothing old appears on activation. The message and
// connection labels are left alone, as they have their own updates.
void OverlayUI::hideAll() {
  setShown(accusationsBar.get(), false);
  setText(txtTimeLeft, "");
  setShown(frameOf(barTimeLeft), false);
  setText(txtCapacity, "");
  setShown(txtCapacity, false);
  setShown(frameOf(barCapacity), false);
  setText(txtTraitorProgress, "");
  setShown(frameOf(barTraitorProgress), false);
  setText(txtHint, "");
  setShown(_imgPortrait, false);
  setShown(imgInteractionProgress, false);
  setShown(mobileButtons.get(), false);
  setShown(centreMark, false);
  setShown(txtWatchers, false);
}

// Before activation both stay hidden; afterwards exactly one of them applies, the buttons for
// touch and the centre mark for other devices.
void OverlayUI::showControlsForDevice() {
  bool touch = world().input().deviceInUse() == qv::InputDevice::Touch;
  setShown(mobileButtons.get(), activated_ && touch);
  setShown(centreMark, activated_ && !touch);
}

// A hint pushed in frame 1 survives that frame's pass, which just takes back the flag, and is
// emptied in frame 2 unless it was pushed again. Emptying goes through SetHintText and sets the
// flag too, so the pass after that merely resets it.
void OverlayUI::lateUpdate() {
  // Hint and bar stay only while their owner refreshes them every frame.
  if (receivedNewHint) receivedNewHint = false;
  else SetHintText(world(), "");
  if (updateLoadingBar) updateLoadingBar = false;
  else setShown(imgInteractionProgress, false);
  // They come back with the next touch, and go with the next key or click.
  showControlsForDevice();
  showConnectionNotice();
}

void OverlayUI::showConnectionNotice() {
  const StationStatusStrings& strings = Stringtable::StationStatus(world());
  ConnectionNotice::Kind kind = ConnectionNotice::of(world()).kind;
  // One branch is a temporary string, so the whole expression yields a temporary, and the const
  // reference keeps it alive to the end of the function.
  const std::string& notice = kind == ConnectionNotice::Kind::Reconnecting        ? strings.Reconnecting()
                              : kind == ConnectionNotice::Kind::OtherReconnecting ? strings.OtherReconnecting()
                                                                                  : std::string();
  // Runs every frame but touches the widgets only on a change. Comparing the text rather than the
  // kind also catches a change of language.
  if (notice == connectionShown_) return;
  connectionShown_ = notice;
  setText(txtConnection, notice);
  setShown(txtConnection, !notice.empty());
}

// ---------------------------------------------------------------- pushed in by the match

void OverlayUI::ActivateUI(qv::World& world) {
  OverlayUI* ui = singleton(world);
  if (!ui) return;
  bool tutorial = isTutorial(world);
  if (!tutorial) setShown(ui->accusationsBar.get(), true);
  setShown(ui->txtHint, true);
  setShown(ui->imgInteractionProgress, true);
  // Zeros are written before the labels and frames are revealed, so they never appear empty.
  SetSecondsPassed(world, 0);
  SetDataUploaded(world, 0);
  setShown(ui->txtTimeLeft, true);
  if (!tutorial) setShown(frameOf(ui->barTimeLeft), true);
  setShown(frameOf(ui->barTraitorProgress), true);
  // For everyone else the load display stays as hideAll left it.
  if (isMasterClient(world) || tutorial || isSpectator(world)) {
    SetUsedCapacity(world, 0);
    setShown(frameOf(ui->barCapacity), true);
    setShown(ui->txtCapacity, true);
  }
  // Has to be set before the next call, which reads it to decide whether the controls may show.
  ui->activated_ = true;
  ui->showControlsForDevice();
}

void OverlayUI::SetUsedCapacity(qv::World& world, int used) {
  OverlayUI* ui = singleton(world);
  if (!ui) return;
  int limit = GameplaySettings::singleton(world)->carryLimit;
  // The bar is clamped but the text is not: 3 of 4 fills 0.75 and reads "3/4", 5 of 4 fills the
  // bar and reads "5/4".
  if (qv::ui::RectTransform* bar = ui->barCapacity.get()) bar->anchorMax = {shareOf(float(used), limit), 1};
  setText(ui->txtCapacity, std::to_string(used) + "/" + std::to_string(limit));
}

void OverlayUI::SetHintText(qv::World& world, const std::string& text) {
  OverlayUI* ui = singleton(world);
  if (!ui) return;
  setText(ui->txtHint, text);
  ui->receivedNewHint = true;
}

void OverlayUI::SetInteractionProgress(qv::World& world, float progress) {
  OverlayUI* ui = singleton(world);
  if (!ui) return;
  if (qv::ui::Image* bar = ui->imgInteractionProgress.get()) {
    // lateUpdate hides the bar when a frame brings no progress, so each call has to switch it on
    // again.
    bar->object().setActive(true);
    // The bar shrinks as the action advances: 400 wide at progress 0, 100 at 0.75 and 0 at 1.
    if (auto* rect = bar->object().getComponent<qv::ui::RectTransform>())
      rect->sizeDelta.x = (1.0f - progress) * 400.0f;
  }
  ui->updateLoadingBar = true;
}

void OverlayUI::ShowSecurityMessage(qv::World& world, const std::string& msg, float duration) {
  // The text is fixed here, so this variant stays in its first language when the language changes.
  ShowSecurityMessage(world, [msg] { return msg; }, duration);
}

void OverlayUI::ShowSecurityMessage(qv::World& world, std::function<std::string()> makeMessage, float duration) {
  OverlayUI* ui = singleton(world);
  if (!ui) return;
  // A newer message replaces the older one together with its pending clear.
  if (ui->messageClear_) ui->stopRoutine(ui->messageClear_);
  // The function is kept, not just its text, so that Beschriften can ask for the message again. It
  // must not be empty, as it is called at once, and whatever it captures has to stay valid while
  // the message shows.
  ui->makeMessage_ = std::move(makeMessage);
  setText(ui->txtInfo, ui->makeMessage_());
  ui->messageClear_ = ui->startRoutine(ui->ClearMessageAfter(duration));
}

qv::Routine OverlayUI::ClearMessageAfter(float duration) {
  co_await qv::wait::seconds(duration);
  setText(txtInfo, "");
  // Otherwise a later change of language would bring the expired message back.
  makeMessage_ = nullptr;
  // Forgets the routine's own handle, so the next message does not try to stop one that has
  // finished.
  messageClear_ = {};
}

void OverlayUI::SetWrongAccusations(qv::World& world, int wrongAccusations) {
  OverlayUI* ui = singleton(world);
  if (!ui) return;
  qv::SceneObject* row = ui->accusationsBar.get();
  if (!row) return;
  // Sets every mark anew, so a lower count also switches icons off: with 2 of 3, marks 0 and 1 are
  // lit.
  for (int i = 0; i < row->childCount(); ++i)
    setShown(usedIcon(*row->child(i)), i < wrongAccusations);
}

void OverlayUI::SetSecondsPassed(qv::World& world, float secondsPassed) {
  OverlayUI* ui = singleton(world);
  if (!ui) return;
  ui->secondsPassed_ = secondsPassed;
  int limit = GameplaySettings::singleton(world)->timeLimit;
  // The bar fills with the time passed while the label counts down. With a limit of 300 and 125.7
  // seconds passed, 175 are left and the clock reads 2:55.
  if (qv::ui::RectTransform* bar = ui->barTimeLeft.get()) bar->anchorMax = {shareOf(secondsPassed, limit), 1};
  long long left = (long long)limit - TruncateToInt(secondsPassed);
  std::string clock =
      FormatText(": {0}:{1:D2}", {std::to_string(left / 60), std::to_string(left % 60)});
  setText(ui->txtTimeLeft, Stringtable::StationStatus(world).TraitorDiscovered() + clock);
}

void OverlayUI::SetDataUploaded(qv::World& world, int uploaded) {
  OverlayUI* ui = singleton(world);
  if (!ui) return;
  auto rules = GameplaySettings::singleton(world);
  int goal = rules->uploadGoal;
  int shown = uploaded;
  if (!isMasterClient(world) && !isTutorial(world) && !isSpectator(world) && uploaded != goal) {
    // The security sees the progress only at the warning steps passed.
    shown = 0;
    const std::vector<float> none;
    const std::vector<float>& warnings = rules->uploadWarnings ? *rules->uploadWarnings : none;
    // Searches from the back and stops at the first step reached, so the warnings have to be in
    // ascending order. If they come to 5 and 10, an upload of 7 shows 5, 12 shows 10 and 3 shows
    // 0.
    for (auto it = warnings.rbegin(); it != warnings.rend(); ++it) {
      int step = GameplaySettings::WarningStepFor(*it, goal);
      if (step <= uploaded) {
        shown = step;
        break;
      }
    }
  }
  // The left edge moves, so the bar grows leftwards: 5 of 20 puts it at 0.75.
  if (qv::ui::RectTransform* bar = ui->barTraitorProgress.get())
    bar->anchorMin = {1.0f - shareOf(float(shown), goal), 0};
  setText(ui->txtTraitorProgress, std::to_string(shown) + "/" + std::to_string(goal));
}

void OverlayUI::SetWatchers(qv::World& world, int watchers) {
  OverlayUI* ui = singleton(world);
  if (!ui) return;
  // Stored even when zero, because Beschriften passes it in again and must not bring back a hidden
  // label.
  ui->watchers_ = watchers;
  setShown(ui->txtWatchers, watchers > 0);
  if (watchers > 0)
    setText(ui->txtWatchers, FormatText(Stringtable::StationStatus(world).Watching(), {std::to_string(watchers)}));
}

qv::ui::Image* OverlayUI::imgPortrait(qv::World& world) {
  OverlayUI* ui = singleton(world);
  // Null without an overlay or a portrait widget, so callers have to check. hideAll leaves the
  // portrait off; showing it is up to the caller.
  return ui ? ui->_imgPortrait.get() : nullptr;
}
