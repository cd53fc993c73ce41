// Every screen of the game fits every window it may be shown in, from a wide
// desktop window to a phone held upright: at each size, what a player can
// press lies whole on the screen, overlaps nothing else that can be pressed,
// and on the phone is at least 48 px (9 mm) each way.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/core/world.h"
#include "engine/ui/event_system.h"
#include "engine/ui/layout.h"
#include "engine/ui/scroll_view.h"
#include "engine/ui/selectable.h"
#include "src/core/match_roles.h"
#include "src/game/game_world.h"
#include "src/menu/menu_gameplay.h"
#include "src/menu/menu_start.h"
#include "src/pause/pause_menu.h"
#include "src/ui/overlay_ui.h"

namespace {

struct ScreenSize {
  const char* name;
  qv::Vec2 pixels;
};
const ScreenSize kSizes[] = {{"1280x720", {1280, 720}}, {"800x450", {800, 450}},
                             {"720x1280", {720, 1280}}, {"390x844", {390, 844}}};
// A phone's CSS pixels are the window's pixels at 390 x 844.
constexpr float kTouchTarget = 48;
const qv::Vec2 kPhone{390, 844};

class GameScene {
 public:
  explicit GameScene(const std::string& scene) {
    static int count = 0;
    GameWorldOptions o;
    o.dataFolder = (std::filesystem::temp_directory_path() /
                    ("qv-screens-" + std::to_string(::getpid()) + "-" + std::to_string(++count)))
                       .string();
    folder = o.dataFolder;
    o.assetsFolder = std::string(QV_SOURCE_DIR) + "/assets";
    o.logToConsole = false;
    o.logToFile = false;
    o.persistentSettings = false;
    world = createGameWorld(o);
    log = world->log().capture();
    // The rate prompt waits behind the menu's other screens.
    world->settings().setInt("alreadyShowedPopup", 0);
    world->settings().setInt("numberOfGamesPlayed", 3);
    int index = world->scenes().indexOf(scene);
    EXPECT_TRUE(index >= 0 && world->scenes().loadNow(index)) << scene;
    frames(3);
  }
  ~GameScene() {
    world.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  void frames(int n = 1) {
    for (int i = 0; i < n; ++i) world->frame();
  }
  template <class T>
  T& component() {
    T* c = world->findComponent<T>(true);
    EXPECT_NE(c, nullptr);
    return *c;
  }

  std::unique_ptr<qv::World> world;
  std::shared_ptr<qv::LogCapture> log;
  std::string folder;
};

// What a player can press (the controls, the scroll areas and the touch
// controls), and what a screen shows beside them that must not overlap.
struct Target {
  qv::SceneObject* object;
  qv::ui::Rect rect;  // screen pixels
  bool pressed = true;
  qv::SceneObject* coveredBy = nullptr;  // what the pointer meets at its centre instead
};

using Names = std::vector<std::string>;

bool isTarget(qv::SceneObject& o) {
  if (o.getComponent<qv::ui::Selectable>() || o.getComponent<qv::ui::ScrollView>()) return true;
  qv::SceneObject* parent = o.parent();
  return parent && parent->name() == "MobileButtons";
}

bool below(const qv::SceneObject& o, const qv::SceneObject& ancestor) {
  for (const qv::SceneObject* p = o.parent(); p; p = p->parent())
    if (p == &ancestor) return true;
  return false;
}

std::string pathOf(const qv::SceneObject& o) {
  std::string path = o.name();
  for (const qv::SceneObject* p = o.parent(); p; p = p->parent()) path = p->name() + "/" + path;
  return path;
}

std::string describe(const qv::ui::Rect& r) {
  return std::to_string(int(r.x)) + "," + std::to_string(int(r.y)) + " " + std::to_string(int(r.width)) + "x" +
         std::to_string(int(r.height));
}

// The targets shown on the screen, with what covers them, leaving out those a
// scroll area has moved out of its view.
std::vector<Target> reachableTargets(qv::World& world, const Names& elements) {
  std::vector<Target> out;
  qv::ui::EventSystem& events = qv::ui::EventSystem::of(world);
  qv::Vec2 screen = qv::ui::screenSizeOf(world);
  for (qv::ui::Canvas* canvas : qv::ui::rootCanvases(world)) {
    qv::ui::walkWidgets(*canvas, screen, [&](const qv::ui::WidgetVisit& v) {
      if (!v.object.activeInHierarchy()) return;
      if (std::find(elements.begin(), elements.end(), v.object.name()) != elements.end()) {
        out.push_back({&v.object, v.screen, false});
        return;
      }
      if (!isTarget(v.object)) return;
      qv::ui::Rect seen = qv::ui::intersect(v.screen, v.clip);
      bool clipped = seen.width < v.screen.width - 0.5f || seen.height < v.screen.height - 0.5f;
      bool inMask = v.clip.width < screen.x - 0.5f || v.clip.height < screen.y - 0.5f;
      if (clipped && inMask) return;
      qv::Vec2 centre{seen.x + seen.width * 0.5f, seen.y + seen.height * 0.5f};
      qv::SceneObject* hit = events.widgetAt(centre);
      bool reached = hit == &v.object || (hit && below(*hit, v.object));
      out.push_back({&v.object, v.screen, true, reached ? nullptr : hit});
    });
  }
  return out;
}

// What is wrong with the screen as it is shown now.
std::vector<std::string> faults(qv::World& world, bool phone, const Names& elements, const Names& covered) {
  std::vector<std::string> out;
  qv::Vec2 screen = qv::ui::screenSizeOf(world);
  std::vector<Target> shown = reachableTargets(world, elements);
  // A popup may cover the screen it opens over; nothing else covers a target.
  std::vector<Target> targets;
  for (const Target& t : shown) {
    bool underPopup = std::any_of(covered.begin(), covered.end(), [&](const std::string& name) {
      for (const qv::SceneObject* p = t.object; p; p = p->parent())
        if (p->name() == name) return true;
      return false;
    });
    if (!t.coveredBy) targets.push_back(t);
    else if (!underPopup) out.push_back(pathOf(*t.object) + " is covered by " + pathOf(*t.coveredBy));
  }
  for (const Target& t : targets) {
    const qv::ui::Rect& r = t.rect;
    if (r.x < -0.5f || r.y < -0.5f || r.x + r.width > screen.x + 0.5f || r.y + r.height > screen.y + 0.5f)
      out.push_back(pathOf(*t.object) + " is cut by the screen's edge: " + describe(r));
    if (phone && t.pressed && (r.width < kTouchTarget - 0.01f || r.height < kTouchTarget - 0.01f) &&
        !t.object->getComponent<qv::ui::ScrollView>())
      out.push_back(pathOf(*t.object) + " is smaller than a fingertip: " + describe(r));
  }
  for (size_t i = 0; i < targets.size(); ++i)
    for (size_t j = i + 1; j < targets.size(); ++j) {
      const Target &a = targets[i], &b = targets[j];
      if (below(*a.object, *b.object) || below(*b.object, *a.object)) continue;
      qv::ui::Rect both = qv::ui::intersect(a.rect, b.rect);
      if (both.width > 0.5f && both.height > 0.5f)
        out.push_back(pathOf(*a.object) + " overlaps " + pathOf(*b.object) + ": " + describe(a.rect) + " and " +
                      describe(b.rect));
    }
  return out;
}

void expectFitsEverySize(GameScene& g, const std::string& screenName, const Names& elements, const Names& covered) {
  for (const ScreenSize& size : kSizes) {
    g.world->input().setScreenSize(size.pixels);
    g.frames();
    bool phone = size.pixels.x == kPhone.x && size.pixels.y == kPhone.y;
    EXPECT_EQ(faults(*g.world, phone, elements, covered), std::vector<std::string>{}) << screenName << " at " << size.name;
  }
}

struct Screen {
  const char* name;
  std::function<void(GameScene&)> show;
  Names elements = {};
  Names covered = {};  // what a popup of this screen may lie over
};

void expectScreensFit(const std::string& scene, const std::vector<Screen>& screens) {
  GameScene g(scene);
  for (const Screen& s : screens) {
    s.show(g);
    g.frames(2);
    expectFitsEverySize(g, scene + ": " + s.name, s.elements, s.covered);
  }
}

}  // namespace

TEST(Screens, TheMainMenuFitsEveryScreen) {
  auto menu = [](GameScene& g) -> MenuStart& { return g.component<MenuStart>(); };
  auto press = [](GameScene& g, const std::string& path) {
    qv::SceneObject* o = g.world->find("MainMenuCanvasOverlay/" + path);
    ASSERT_NE(o, nullptr) << path;
    EXPECT_TRUE(qv::ui::EventSystem::of(*g.world).clickAt(*o)) << path;
  };
  expectScreensFit("MainMenu", {
      {"rate prompt", [](GameScene&) {}},
      {"start with the credits",
       [&](GameScene& g) {
         press(g, "Bewertung/Fenster/Button Nein");
         menu(g).updateConnectionUI(true);
         menu(g).Credits();
       }},
      {"start, not connected",
       [&](GameScene& g) {
         menu(g).Credits();
         menu(g).updateConnectionUI(false);
       }},
      {"choose side",
       [&](GameScene& g) {
         menu(g).updateConnectionUI(true);
         menu(g).BtnPrivateGame();
       }},
      {"enter key", [&](GameScene& g) { menu(g).BtnSecurity(); }, {}, {"Seitenwahl"}},
      {"rules",
       [&](GameScene& g) {
         menu(g).BtnEnterKeyPopupCancel();
         menu(g).BtnTraitor();
       }},
      {"searching",
       [&](GameScene& g) {
         g.component<MenuGameplay>().BtnBack();
         menu(g).Back();
         // As a search shows it (with no service here, a search ends at once).
         g.world->findIncludingInactive("Linke Spalte")->setActive(false);
         g.world->findIncludingInactive("Abbrechen")->setActive(true);
       }},
      {"settings",
       [&](GameScene& g) {
         menu(g).CancelJoin();
         menu(g).Einstellungen();
       }},
      {"error",
       [&](GameScene& g) {
         menu(g).EinstellungenSchliessen();
         menu(g).ShowErrorMessage("No connection", false);
       }},
  });
}

TEST(Screens, TheDisplayAndThePauseMenuFitEveryScreen) {
  for (const char* scene : {"SpaceStation", "Tutorial"}) {
    auto pause = [](GameScene& g) -> PauseMenu& { return g.component<PauseMenu>(); };
    expectScreensFit(scene, {
        {"display",
         [](GameScene& g) {
           OverlayUI::ActivateUI(*g.world);
           // As the traitor sees it online: every element at once.
           for (const char* path : {"Kapazitaetsbalken Rahmen", "Kapazitaet", "Image Portrait", "Beschuldigungen"})
             if (qv::SceneObject* o = g.world->findIncludingInactive(path)) o->setActive(true);
         },
         {"Zeit", "Zeitbalken Rahmen", "Upload", "Uploadbalken Rahmen", "Kapazitaet", "Kapazitaetsbalken Rahmen",
          "Beschuldigungen", "Image Portrait", "Info", "PauseButton"}},
        {"paused", [&](GameScene& g) { pause(g).EscButtonPressed(); }, {}, {"MobileButtons"}},
        {"settings", [&](GameScene& g) { pause(g).EinstellungenOffnen(); }, {}, {"MobileButtons"}},
    });
  }
}

TEST(Screens, TheReplayFitsEveryScreen) {
  expectScreensFit("Replay", {{"playing", [](GameScene&) {}, {"Titel", "Upload", "Tragen", "Beschuldigungen"}}});
}
