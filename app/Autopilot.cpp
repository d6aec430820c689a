/*
 * Plays the game by itself: it looks at the scene, settles on a goal and turns the goal into key,
 * button and pointer events. Poll drives everything once per frame. It resets itself on a scene
 * change, thinks only every kThinkEvery frames, acts every frame in the game scene, and then lets
 * Hands write out the events. Thinking leaves a plan in shared fields such as destination, path,
 * aimAt, fire and walking, and Act or ActDriving steers by them until the next look. Screens that
 * cover the game are dealt with before goals, and a change of goal goes through StartGoal or
 * EndGoal so that no part of an old plan survives. Timers run on real time, so they go on while
 * the game itself is paused.
 */
#include "app/Autopilot.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <set>

#include "app/AutopilotGrid.h"
#include "combat/AICharacterControl.h"
#include "combat/Enemy.h"
#include "combat/ExplodableObject.h"
#include "combat/TornadoSkill.h"
#include "core/GameManager.h"
#include "core/MissionProgress.h"
#include "economy/PickableItem.h"
#include "economy/ShopTrigger.h"
#include "kits/input/InputSystem.h"
#include "missions/MissionCar.h"
#include "missions/MissionEnemy.h"
#include "missions/MissionItem.h"
#include "missions/MissionStartPoint.h"
#include "missions/Storyline.h"
#include "missions/StuntItem.h"
#include "platform/Engine.h"
#include "platform/character/CharacterKitController.h"
#include "platform/character/PlayerAttack.h"
#include "platform/character/PlayerCharacter.h"
#include "platform/character/PlayerHealth.h"
#include "platform/character/Ragdoll.h"
#include "platform/character/WeaponInventory.h"
#include "platform/input/UiButton.h"
#include "platform/physics/Camera.h"
#include "platform/physics/Physics.h"
#include "platform/traffic/Vehicle.h"
#include "platform/traffic/VehicleEntry.h"
#include "platform/ui/UiElements.h"
#include "platform/ui/UiText.h"
#include "traversal/SushiPiece.h"
#include "traversal/SwingBubble.h"

namespace {

constexpr int kMenuScene = 0;
constexpr int kGameScene = 1;
/// Frames between two looks at the world (a person's reaction time).
constexpr int kThinkEvery = 6;

// ---------------------------------------------------------------------------------------
// Small helpers

/// SplitMix64: the autopilot's own numbers, apart from the game's.
struct PilotRandom {
  // The whole state of the generator, so one seed gives one sequence of draws. Adding or removing
  // a draw anywhere shifts the results of those after it.
  uint64_t state;
  uint64_t Next() {
    state += 0x9e3779b97f4a7c15ull;
    uint64_t x = state;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
  }
  // Keeps the top 53 bits, as many as a double holds exactly, and scales them by 2^-53. The result
  // runs from 0 up to but not including 1.
  double Value() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
  // Since Value stays below 1, a p of 1 always succeeds and a p of 0 never does.
  bool Chance(double p) { return Value() < p; }
  /// From lo (inclusive) to hi (exclusive).
  int Range(int lo, int hi) { return hi <= lo ? lo : lo + static_cast<int>(Next() % static_cast<uint64_t>(hi - lo)); }
  double Between(double lo, double hi) { return lo + (hi - lo) * Value(); }
};

Vec3 Flat(Vec3 v) { return {v.x, 0, v.z}; }
// Height is ignored, so something on a roof straight above the player counts as distance 0. Ranges
// and arrival checks in the autopilot are measured this way.
float FlatDistance(Vec3 a, Vec3 b) { return Vec3::Distance(Flat(a), Flat(b)); }
/// Heading in degrees of a direction on the ground (0 along +z, 90 along +x).
float YawOf(Vec3 d) { return std::atan2(d.x, d.z) * Mathf::Rad2Deg; }

bool Alive(const Enemy& e) { return !e.isDead && !e.IsDestroying() && !e.IsRunOver(); }
// Splits enemies in two: this one type is a person on foot, and the fighting code treats the rest
// as vehicles.
bool IsCharacter(const Enemy& e) { return e.enemyType == EnemyType::PistolMan; }
/// Where to aim at an enemy or prop: the middle of its body.
Vec3 AimPoint(const GameObject& target) {
  const Vec3 p = target.transform().GetPosition();
  if (const Enemy* e = target.GetComponent<Enemy>(); e && IsCharacter(*e)) return p + Vec3{0, 1.0f, 0};
  return p + Vec3{0, 0.6f, 0};
}

// Reads the digits at the start of a label and stops at the first other character: "1200 $" gives
// 1200 with ok true, while "Owned" or an empty text gives 0 with ok false. The early break keeps v
// from overflowing: the largest value that can still be multiplied is 100000000, which gives at
// most 1000000009 and fits an int.
int ParseLeadingInt(const std::string& s, bool& ok) {
  ok = false;
  int v = 0;
  size_t i = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    v = v * 10 + (s[i] - '0');
    ok = true;
    if (v > 100000000) break;
  }
  return v;
}

// ---------------------------------------------------------------------------------------
// What a person's hands do this frame, turned into input events.

struct Hands {
  // Keys the game currently believes to be down, carried from frame to frame. Emit compares this
  // set with the wishes of the frame and sends only the differences.
  std::set<int> held;
  // Keys to be down this frame. Emit empties the set, so a key that should stay down must be asked
  // for again every frame.
  std::set<int> want;
  // tapNow holds the taps asked for this frame. tapRelease holds last frame's taps, whose keys
  // must now come up.
  std::set<int> tapNow, tapRelease;
  std::vector<std::string> presses;
  float turnPixels = 0;
  std::vector<InputEvent> pointer;

  void Hold(int key) { want.insert(key); }
  void Tap(int key) { tapNow.insert(key); }
  void Press(std::string name) { presses.push_back(std::move(name)); }

  // Works out the set of keys that should be down, sends key-ups for held keys outside it, then
  // key-downs for new ones. Buttons, pointer events and the turn follow in that order. The wishes
  // are cleared at the end, so each call stands for exactly one frame.
  void Emit(std::vector<InputEvent>& out) {
    // A tap is down for one frame and up in the next; a held key of the same code lets go first.
    std::set<int> down = want;
    // Takes precedence over want. If Space is tapped in one frame and asked to be held in the
    // next, it goes up for that one frame and down again in the one after, so the game sees two
    // separate presses.
    for (int k : tapRelease) down.erase(k);
    for (int k : tapNow)
      if (!held.count(k)) down.insert(k);
    // Releases go out before presses. The iterator is taken from erase because the erased
    // element's own iterator is no longer valid.
    for (auto it = held.begin(); it != held.end();) {
      if (!down.count(*it)) {
        out.push_back(InputEvent::KeyUp(*it));
        it = held.erase(it);
      } else {
        ++it;
      }
    }
    for (int k : down)
      if (held.insert(k).second) out.push_back(InputEvent::KeyDown(k));
    // Last frame's releases are done by now, so the set is rebuilt from this frame's taps. A key
    // that is also wanted as held is left out, or it would be let go in the next frame.
    tapRelease.clear();
    for (int k : tapNow)
      if (!want.count(k)) tapRelease.insert(k);
    tapNow.clear();
    want.clear();
    for (std::string& name : presses) out.push_back(InputEvent::ButtonPress(std::move(name)));
    presses.clear();
    for (InputEvent& e : pointer) out.push_back(std::move(e));
    pointer.clear();
    // Turns of a hundredth of a pixel or less are dropped rather than saved up, because the sum is
    // reset either way.
    if (std::abs(turnPixels) > 0.01f) out.push_back(InputEvent::PointerMove({turnPixels, 0}));
    turnPixels = 0;
  }
};

enum class GoalKind { None, Story, Arm, Defend, Hunt, Collect, Shop, Leave, Map, Weapons, Pause };

const char* KindName(GoalKind k) {
  switch (k) {
    case GoalKind::None: return "nothing";
    case GoalKind::Story: return "story";
    case GoalKind::Arm: return "arming";
    case GoalKind::Defend: return "defence";
    case GoalKind::Hunt: return "hunt";
    case GoalKind::Collect: return "collecting";
    case GoalKind::Shop: return "shopping";
    case GoalKind::Leave: return "leaving for the menu";
    case GoalKind::Map: return "the big map";
    case GoalKind::Weapons: return "weapon change";
    case GoalKind::Pause: return "a pause";
  }
  return "?";
}

// What the autopilot is busy with, with its time limit. All times are in seconds on the same clock
// as Mind::now. A default Goal has kind None, which makes ThinkGame choose a new one.
struct Goal {
  GoalKind kind = GoalKind::None;
  double startedAt = 0;
  double deadline = 0;
  /// Progress marks: kills, pickups, purchases counted toward the goal.
  int done = 0;
  int wanted = 1;
  // Position in a goal made of several stages. The shop goal uses it to know that it has been
  // inside, and the weapon goal to walk through its button presses.
  int step = 0;
  // When the current stage began. GetInACar also uses it to space out its presses of the enter
  // key.
  double stepAt = 0;
  /// The story mission index the goal was chosen for.
  int storyMission = -1;
};

}  // namespace

// ---------------------------------------------------------------------------------------

struct Autopilot::Mind {
  // Held by reference, so the World must outlive the autopilot.
  World& world;
  AutopilotOptions options;
  PilotRandom rng;
  Hands hands;
  double now = 0;
  long long frame = 0;
  std::string activity = "starting";
  int goalsDropped = 0;
  int ropes = 0;

  // The scene as last seen.
  int scene = -2;
  // The manager belonging to the scene last entered. Poll compares it with the live instance,
  // which reveals a reload of the game scene even though the scene index stays the same.
  Ref<GameManager> manager;
  double sceneAt = 0;
  // Names can repeat, so each maps to a list of objects. The transparent comparator std::less<>
  // allows lookups by string_view without building a string.
  std::map<std::string, std::vector<Ref<GameObject>>, std::less<>> elements;
  std::map<std::string, std::vector<Ref<GameObject>>, std::less<>> buttons;
  // Starts well in the past so that the first press is not held back by the gap that Press
  // enforces.
  double lastPress = -10;
  Ref<GameObject> houseAd, bigMapPanel, shopEntrance;
  std::vector<Ref<ShopTrigger>> shops;  // the scene's, found once: a search walks every component

  // Menu.
  bool levelChosen = false;
  int menuPurchases = 0;
  bool menuShopDone = false;
  double rewardPressedAt = -1;
  double menuNextAt = 0;
  bool wantReward = false;

  // Game.
  PilotGrid grid;
  Goal goal;
  int agenda = 0;
  // Once this moment has passed, ChooseGoal prefers going back to the menu over story and side
  // goals.
  double leaveAt = 0;
  // Until this moment an open story comes first. After it, ChooseGoal draws among the side
  // activities and sets a new moment.
  double nextSideAt = 0;
  double sideMissionCheckAt = 0;
  /// A running story mission with nothing left to do (its objects gone another way) waits for
  /// the next load of the scene; until then other goals come first.
  double storyBlockedUntil = 0;
  // Since when the player has stood at a mission place without finding a target; -1 means that the
  // wait is not running.
  double nothingSince = -1;
  std::vector<std::pair<Ref<GameObject>, double>> avoid;  // targets given up, until when

  // The body's plan, set by thinking and carried out every frame.
  Vec3 destination;
  // Whether the body should follow path. Clearing it stops the player on foot, and in a car it
  // makes ActDriving hold the handbrake.
  bool walking = false;
  bool running = true;
  Travel travel = Travel::OnFoot;
  std::vector<Vec3> path;
  // Index of the path point being headed for. It must go back to 0 whenever path is replaced,
  // because Act and ActDriving index path with it.
  size_t waypoint = 0;
  // The destination the current path was searched for. Plan compares it with the new one to decide
  // whether the path can be kept.
  Vec3 plannedFor;
  double plannedAt = -100;
  Ref<GameObject> aimAt;
  // Permission to shoot, not the shot itself: Act presses the fire key only when the crosshair
  // also rests on the target.
  bool fire = false;
  // The band of distances from which Engage wants to fight. It depends on the weapon and on the
  // kind of target.
  float standMin = 0, standMax = 0;
  bool inRange = false;
  Ref<GameObject> car;  // the vehicle to get into
  Ref<GameObject> collecting;
  double ropeReadyAt = 0;
  double tornadoReadyAt = 0;
  // Getting unstuck.
  Vec3 progressFrom;
  // Last time the body had moved far enough from progressFrom. The stuck checks measure from here.
  double progressAt = 0;
  int unstick = 0;
  double sidestepUntil = 0;
  int sidestepKey = KeyCode::A;
  double reverseUntil = 0;
  // Screens.
  double modalSince = -1;
  // Name of the screen being handled. When it changes, modalSince restarts, which gives each
  // screen its own timer.
  std::string modal;
  bool keepDecided = false, keepWanted = false;
  double keepPressedAt = -1;
  int shopBuys = 0;
  bool leaving = false;
  int mapStep = 0;
  // Counters for goals that count kills.
  int killsAtStart = 0;

  /// AUTOPILOT_TRACE=1 prints every change of activity to stderr; 2 also the body's state
  /// every second and each rope shot.
  const int trace = std::getenv("AUTOPILOT_TRACE") ? std::atoi(std::getenv("AUTOPILOT_TRACE")) : 0;

  // The added constant keeps the starting state from being zero for seed 0, and the multiplication
  // spreads neighbouring seeds far apart.
  Mind(World& w, AutopilotOptions o) : world(w), options(o), rng{o.seed * 0x9e3779b97f4a7c15ull + 0x1234567ull} {}

  // ---- screen ---------------------------------------------------------------------------

  void Survey() {
    // Runs once per scene entry, because it goes through every object. Shown and CanPress work
    // from these lists and check only whether the objects are active now, so objects created later
    // stay unknown until the next EnterScene.
    elements.clear();
    buttons.clear();
    houseAd = world.Find("HouseInterstitial");
    if (!houseAd)
      for (GameObject* go : world.AllObjects())
        if (go->name == "HouseInterstitial") houseAd = go;  // placed inactive
    bigMapPanel = {};
    for (GameObject* go : world.AllObjects())
      if (go->name == "BigMapPanel") bigMapPanel = go;
    shopEntrance = world.Find("Shop Entrance");
    shops.clear();
    std::vector<ShopTrigger*> triggers;
    world.FindAll(triggers);
    for (ShopTrigger* shop : triggers) shops.emplace_back(shop);
    std::vector<UiElement*> found;
    std::vector<UiButton*> controls;
    for (GameObject* go : world.AllObjects()) {
      if (go->IsDestroying()) continue;
      found.clear();
      go->GetComponents(found);
      for (UiElement* e : found)
        if (e->category == "My UI") elements[e->Name()].emplace_back(go);
      controls.clear();
      go->GetComponents(controls);
      for (UiButton* b : controls) {
        // An object may carry several buttons of one name. They are met one after another, so
        // comparing with the last entry is enough to list the object once.
        auto& list = buttons[b->Name()];
        if (list.empty() || list.back().Get() != go) list.emplace_back(go);
      }
    }
  }

  // Needs only one object of that name to be active, both itself and through its parents. An
  // unknown name or a destroyed object counts as not shown.
  bool Shown(std::string_view name) const {
    auto it = elements.find(name);
    if (it == elements.end()) return false;
    for (const Ref<GameObject>& r : it->second)
      if (GameObject* g = r.Get(); g && g->ActiveSelf() && g->ActiveInHierarchy()) return true;
    return false;
  }

  bool CanPress(std::string_view name) const {
    auto it = buttons.find(name);
    if (it == buttons.end()) return false;
    for (const Ref<GameObject>& r : it->second)
      if (GameObject* g = r.Get(); g && g->ActiveInHierarchy()) return true;
    return false;
  }

  /// Presses an on-screen control when it is there; one press per look, as a finger would.
  bool Press(std::string_view name) {
    // False means either that the control is not there or that the last press was under 0.25 s
    // ago. Callers move to their next step only on true, so a refused press is simply tried again
    // at a later look.
    if (!CanPress(name) || now - lastPress < 0.25) return false;
    hands.Press(std::string(name));
    lastPress = now;
    return true;
  }

  UiText* Text(std::string_view path) const {
    GameObject* g = world.Find(path);
    return g ? g->GetComponent<UiText>() : nullptr;
  }

  // Reacts only to a change of text, so it can be called at every look without flooding the trace.
  void Doing(std::string what) {
    if (what == activity) return;
    activity = std::move(what);
    if (trace) std::fprintf(stderr, "[%8.2f s] autopilot: %s\n", world.GameTime(), activity.c_str());
  }

  // ---- each frame ----------------------------------------------------------------------

  void Poll(long long f, std::vector<InputEvent>& out) {
    frame = f;
    now = world.RealtimeSinceStartup();
    // Comes before any thinking or acting, so that neither works with plans or object lists of the
    // scene just left.
    if (world.ActiveSceneIndex() != scene || (scene == kGameScene && !(manager == GameManager::instance))) EnterScene();
    if (frame % kThinkEvery == 0) {
      if (scene == kMenuScene) ThinkMenu();
      if (scene == kGameScene) ThinkGame();
    }
    // Runs every frame although thinking does not. Turning and key holding need this, since Hands
    // forgets its wishes after each Emit.
    if (scene == kGameScene) Act();
    if (trace >= 2 && frame % 60 == 0) TraceBody();
    hands.Emit(out);
  }

  void TraceBody() {
    PlayerCharacter* pc = Player();
    if (!pc) return;
    const Vec3 p = pc->GetPosition();
    const PlayerHealth* h = pc->gameObject().GetComponent<PlayerHealth>();
    GameObject* t = aimAt.Get();
    std::fprintf(stderr,
                 "[%8.2f s]   at (%.1f, %.1f, %.1f) hp %d %s goal %s walking %d path %zu/%zu to (%.0f, %.0f) "
                 "aim %s%s%s weapon %s\n",
                 world.GameTime(), p.x, p.y, p.z, h ? h->currentHealth : -1, Driving() ? "driving" : "on foot",
                 KindName(goal.kind), walking ? 1 : 0, waypoint, path.size(), destination.x, destination.z,
                 t ? t->name.c_str() : "-", fire ? " fire" : "", inRange ? " in range" : "",
                 std::string(WeaponNow(*pc).name).c_str());
  }

  // Brings everything tied to one scene back to its start: the object lists, the plan, the goal,
  // the screen timers, the given-up targets and the walking grid. ThinkGame builds the grid again
  // when it is first needed. The random generator carries on, so a second visit draws other
  // choices than the first.
  void EnterScene() {
    scene = world.ActiveSceneIndex();
    manager = GameManager::instance;
    sceneAt = now;
    Survey();
    ResetBody();
    goal = {};
    modal.clear();
    modalSince = -1;
    keepDecided = false;
    keepPressedAt = -1;
    leaving = false;
    shopBuys = 0;
    mapStep = 0;
    avoid.clear();
    storyBlockedUntil = 0;
    nothingSince = -1;
    grid = {};
    if (scene == kMenuScene) {
      levelChosen = false;
      menuPurchases = 0;
      // The shop is marked as done in advance in 65 of 100 visits, so only about a third of them
      // try to buy something.
      menuShopDone = !rng.Chance(0.35);
      wantReward = rng.Chance(0.4);
      rewardPressedAt = -1;
      menuNextAt = now + rng.Between(0.6, 1.6);
      Doing("looking at the menu");
    } else if (scene == kGameScene) {
      // Moments are drawn anew for each load: the stay lasts between 200 and 420 seconds, and the
      // first side activity may come after 20 to 60.
      leaveAt = now + rng.Between(200, 420);
      nextSideAt = now + rng.Between(20, 60);
      Doing("looking around");
    }
  }

  // Forgets the plan but leaves the goal alone. Setting plannedAt far back makes the next Plan
  // search afresh, and restarting progressAt gives the new plan its full time before it can count
  // as stuck.
  void ResetBody() {
    walking = false;
    path.clear();
    waypoint = 0;
    plannedAt = -100;
    aimAt = {};
    fire = false;
    car = {};
    collecting = {};
    lookAlong = Vec3::Zero();
    inRange = false;
    unstick = 0;
    sidestepUntil = 0;
    reverseUntil = 0;
    progressAt = now;
  }

  // ---- menu ----------------------------------------------------------------------------

  void ThinkMenu() {
    if (now < menuNextAt) return;
    // The shortest wait of 0.4 s is longer than the 0.25 s gap in Press, so here a press fails
    // only when its control is missing. BuyOne and MenuShopping depend on that, as they take a
    // failed press to mean that nothing can be bought.
    menuNextAt = now + rng.Between(0.4, 1.0);
    if (Shown("LoadingMainMenu")) return Doing("waiting for the game to load");
    if (Shown("Graphics Selection") && !levelChosen) {
      // An option outside 0 to 3 means no preference, and a level is drawn instead.
      const int level = options.graphics >= 0 && options.graphics <= 3 ? options.graphics : rng.Range(0, 4);
      static constexpr const char* kLevels[] = {"LowGraphics", "MediumGraphics", "HighGraphics", "UltraGraphics"};
      if (Press(kLevels[level])) {
        levelChosen = true;
        Doing(fmt::format("chose graphics level {}", level));
      }
      return;
    }
    // Panels that lie over the menu are answered before the menu itself. The order of the checks
    // decides which one is handled when several are shown.
    if (Shown("NotEnoughCash")) {
      Press("CashOk");
      return;
    }
    if (Shown("ConfirmPurchase")) {
      Press("ConfirmYes");
      return;
    }
    if (Shown("Rewarded Weapon")) {
      // The first successful press starts a wait. While rewardPressedAt is still -1 the press is
      // repeated at each look, and after 22 seconds without the panel going away the reward is
      // given up.
      if (rewardPressedAt < 0) {
        if (Press("WatchVideo")) rewardPressedAt = now;
        Doing("watching the reward video");
      } else if (now - rewardPressedAt > 22) {
        // No video came (or it was skipped): play without the reward.
        Press("PlayWithoutReward");
        Doing("playing without the reward");
      }
      return;
    }
    if (Shown("Main Menu")) {
      // MenuShopping returns true while it is still busy buying, which puts off the Play button to
      // a later look.
      if (!menuShopDone && MenuShopping()) return;
      if (wantReward) {
        Press("FreeWeapon");
        Doing("asking for the free weapon");
      } else if (Press("Play")) {
        Doing("pressed play");
      }
    }
  }

  /// One purchase step in a shop whose texts live under `shop`; false when nothing is left to buy.
  bool BuyOne(const std::string& shop, int money) {
    struct Offer {
      const char* price;
      const char* button;
    };
    static constexpr Offer kOffers[] = {{"RiflePrice", "BuyRifle"},   {"ShotgunPrice", "BuyShotgun"},
                                        {"SniperPrice", "BuySniper"}, {"PistolPrice", "BuyPistol"},
                                        {"HealthPrice", "BuyHealth"}, {"ArmorPrice", "BuyArmor"},
                                        {"StrengthPrice", "BuyStrength"}};
    // Start at a drawn offer so that not every visit buys the same thing first.
    const int first = rng.Range(0, 7);
    // Goes once around the list from the drawn start: first = 5 tries 5, 6, 0, 1, 2, 3, 4. True
    // means that a buy button was pressed, not that the purchase went through; the confirmation
    // panel is answered at a later look.
    for (int k = 0; k < 7; ++k) {
      const Offer& o = kOffers[(first + k) % 7];
      UiText* t = Text(shop + "/" + o.price);
      if (!t) continue;
      bool ok = false;
      const int price = ParseLeadingInt(t->text, ok);
      if (!ok || price > money) continue;  // "Owned", "FULL" or too dear
      if (Press(o.button)) {
        Doing(fmt::format("buying ({})", o.button));
        return true;
      }
    }
    return false;
  }

  // Starts at most two purchases per visit. It ends early when the money label cannot be read or
  // nothing affordable is left, and menuShopDone then keeps it from being tried again.
  bool MenuShopping() {
    if (menuPurchases >= 2) {
      menuShopDone = true;
      return false;
    }
    UiText* money = Text("Canvas/Main Menu/Shop/Money");
    bool ok = false;
    const int cash = money ? ParseLeadingInt(money->text, ok) : 0;
    if (!ok || !BuyOne("Canvas/Main Menu/Shop", cash)) {
      menuShopDone = true;
      return false;
    }
    ++menuPurchases;
    return true;
  }

  // ---- game: looking ---------------------------------------------------------------------

  PlayerCharacter* Player() const { return PlayerCharacter::Instance(); }

  // An object can be listed more than once with different end times; one entry that is still
  // running is enough.
  bool Avoided(const GameObject* g) const {
    for (const auto& [r, until] : avoid)
      if (r.Get() == g && now < until) return true;
    return false;
  }
  // Also clears out entries that have run out or whose object is gone, so the list does not grow
  // without end. A null object only triggers this cleanup.
  void AvoidFor(GameObject* g, double seconds) {
    if (g) avoid.emplace_back(g, now + seconds);
    std::erase_if(avoid, [&](const auto& a) { return !a.first.Get() || a.second < now; });
  }

  template <class T, class Pred>
  T* Nearest(Vec3 from, float maxDistance, Pred pred) {
    std::vector<T*> all;
    world.FindAll(all);
    T* best = nullptr;
    // Starting from the limit instead of infinity makes one comparison do both jobs: a candidate
    // must be closer than maxDistance and closer than the best so far.
    float bestD = maxDistance;
    for (T* c : all) {
      if (c->IsDestroying() || Avoided(&c->gameObject()) || !pred(*c)) continue;
      const float d = FlatDistance(from, c->transform().GetPosition());
      if (d < bestD) bestD = d, best = c;
    }
    return best;
  }

  // A running total, so goals compare it with the value saved in killsAtStart. Exploded cars count
  // like killed people.
  int Kills() const {
    const MissionProgress* p = MissionProgress::instance.Get();
    return p ? p->policeKilled + p->swatKilled + p->mafiaMembersKilled + p->carsExploded : 0;
  }

  VehicleEntryControl* Entry() const {
    PlayerCharacter* pc = Player();
    return pc ? pc->gameObject().GetComponent<VehicleEntryControl>() : nullptr;
  }
  bool Driving() const {
    VehicleEntryControl* e = Entry();
    return e && e->IsDriving();
  }

  // ---- game: thinking --------------------------------------------------------------------

  void ThinkGame() {
    PlayerCharacter* pc = Player();
    if (!pc) return;
    // The grid is built at the first look that needs it. If the world cannot supply it yet,
    // thinking stops here and tries again at the next look.
    if (!grid.Built() && !grid.BuildFromWorld(world)) return;
    // Comes before the goals, since a covering screen takes the input. Walking and firing are
    // switched off so that Act does not go on with the old plan behind the screen.
    if (HandleScreens(*pc)) {
      walking = false;
      fire = false;
      return;
    }
    // A goal dropped here leaves kind None, so a new one can be chosen further down in the same
    // look.
    if (goal.kind != GoalKind::None && now > goal.deadline) DropGoal("took too long");
    if (Driving() && !DrivingGoal()) {
      // Out of the car before doing anything on foot.
      walking = false;
      // ExitVehicle may take several looks to work. Until the player is out, nothing further is
      // planned, and with walking off the handbrake is held.
      Press("ExitVehicle");
      return;
    }
    // Defend would replace the running goal with its own. In a story mission about killing, the
    // fighting is left to PursueStory, which would otherwise lose its goal to each attacker.
    if (!Driving() && !(goal.kind == GoalKind::Story && StoryFight())) Defend(*pc);
    if (goal.kind == GoalKind::None) ChooseGoal();
    // The next moment is drawn only after a press that worked. While the control is missing, it is
    // looked for again at each look.
    if (now > sideMissionCheckAt && Press("SideMission")) sideMissionCheckAt = now + rng.Between(12, 30);
    Pursue(*pc);
  }

  /// The current goal is driving a car to the stunt trophy.
  bool DrivingGoal() const {
    // Also checks that the running mission is still the one the goal was chosen for. Once the
    // mission changes, this turns false and ThinkGame takes the player out of the car.
    const Storyline* s = Storyline::instance.Get();
    if (goal.kind != GoalKind::Story || !s || !s->missionStarted || s->currentMission != goal.storyMission) return false;
    return s->missions[static_cast<size_t>(s->currentMission)].missionType == StoryMissionType::Stunt;
  }

  // Gives up a goal without success. The text and the avoid entry must be made before EndGoal,
  // because that clears both the goal kind and aimAt.
  void DropGoal(const char* why) {
    ++goalsDropped;
    Doing(fmt::format("gave up {} ({})", KindName(goal.kind), why));
    if (goal.kind == GoalKind::Story) {
      // Come back to the story after something else.
      nextSideAt = now;
      if (GameObject* t = aimAt.Get()) AvoidFor(t, 60);
    }
    EndGoal();
  }

  // Used for success and failure alike. It leaves kind None, and ChooseGoal fills it at this look
  // or the next.
  void EndGoal() {
    goal = {};
    ResetBody();
    if (Driving()) Press("ExitVehicle");
  }

  // Clears the old plan, sets the limit to budget seconds from now, and notes the kill total and
  // the story mission as they stand. Hunts and story goals later measure their progress against
  // these two.
  void StartGoal(GoalKind kind, double budget, int wanted = 1) {
    goal = {};
    goal.kind = kind;
    goal.startedAt = now;
    goal.deadline = now + budget;
    goal.wanted = wanted;
    goal.stepAt = now;
    ResetBody();
    killsAtStart = Kills();
    if (const Storyline* s = Storyline::instance.Get()) goal.storyMission = s->currentMission;
  }

  /// The nearest weapon lying in the city, within reach.
  PickableItem* WeaponPickup(Vec3 from, float within) {
    return Nearest<PickableItem>(from, within, [](const PickableItem& p) {
      return Economy::InventoryIndex(p.itemType).has_value();
    });
  }

  // Judges by range, so a close-combat weapon counts as unarmed just like bare fists. Without a
  // player the answer is false.
  bool Unarmed() {
    PlayerCharacter* pc = Player();
    return pc && WeaponNow(*pc).range < 5;
  }

  // A list of priorities where the first match wins: get a weapon, leave when the stay is over, go
  // on with a started mission, walk to the next one, and only then draw a side activity.
  void ChooseGoal() {
    const Storyline* story = Storyline::instance.Get();
    if (PlayerCharacter* pc = Player(); pc && Unarmed() && WeaponPickup(pc->GetPosition(), 250))
      return StartGoal(GoalKind::Arm, 90);
    if (now > leaveAt) return StartGoal(GoalKind::Leave, 20);
    if (story && story->missionStarted && now > storyBlockedUntil) return StartGoal(GoalKind::Story, 300);
    const bool storyOpen = story && now > storyBlockedUntil;
    if (now < nextSideAt && storyOpen) return StartGoal(GoalKind::Story, 240);
    // Set before the draw, so after this one side goal the story has the next 60 to 150 seconds,
    // provided it is open.
    nextSideAt = now + rng.Between(60, 150);
    const double roll = rng.Value();
    GameManager* gm = GameManager::instance.Get();
    const int money = gm ? gm->Money() : 0;
    if (roll < 0.40) return StartGoal(GoalKind::Hunt, 90, rng.Range(2, 5));
    if (roll < 0.62) return StartGoal(GoalKind::Collect, 90, rng.Range(3, 7));
    // With less than 300 money the roll falls through to the next line. A roll of 0.70 then opens
    // the map instead of going shopping.
    if (roll < 0.78 && money >= 300) return StartGoal(GoalKind::Shop, 120);
    if (roll < 0.86) return StartGoal(GoalKind::Map, 15);
    if (roll < 0.93) return StartGoal(GoalKind::Weapons, 10);
    // Without an open story all the remaining rolls end in a pause, which keeps the last line from
    // starting a story goal that cannot run.
    if (roll < 0.97 || !storyOpen) return StartGoal(GoalKind::Pause, 15);
    StartGoal(GoalKind::Story, 240);
  }

  /// An enemy character after the player, near enough to matter.
  Enemy* Threat(Vec3 p) {
    // Only living people within 32 units count, and only if they have noticed the player: either
    // doOnce is set or their control has stopped wondering.
    return Nearest<Enemy>(p, 32, [&](const Enemy& e) {
      if (!Alive(e) || !IsCharacter(e)) return false;
      const auto& ai = e.aiControl;
      return (e.doOnce || (ai && !ai->wondering)) && e.playerAlive;
    });
  }

  // Called at every look on foot, so the nearest threat is picked afresh and the goal ends as soon
  // as none is left.
  void Defend(PlayerCharacter& pc) {
    Enemy* threat = Threat(pc.GetPosition());
    if (!threat) {
      if (goal.kind == GoalKind::Defend) EndGoal();
      return;
    }
    if (goal.kind == GoalKind::Hunt) return;  // a hunt fights whoever comes anyway
    if (goal.kind != GoalKind::Defend) {
      StartGoal(GoalKind::Defend, 45);
      Doing("fighting back");
    }
    Engage(threat->gameObject());
  }

  /// During a story mission: its own enemies come first.
  bool StoryFight() {
    const Storyline* s = Storyline::instance.Get();
    if (!s || !s->missionStarted) return false;
    return s->missions[static_cast<size_t>(s->currentMission)].missionType == StoryMissionType::Kill;
  }

  void Pursue(PlayerCharacter& pc) {
    switch (goal.kind) {
      case GoalKind::None: return;
      case GoalKind::Defend: return;  // Defend steers, every look
      case GoalKind::Story: return PursueStory(pc);
      // Asks again at every look. Picking up a weapon and losing the last one in reach both end
      // the goal.
      case GoalKind::Arm: {
        PickableItem* w = Unarmed() ? WeaponPickup(pc.GetPosition(), 250) : nullptr;
        if (!w) return EndGoal();
        Doing("fetching a weapon");
        return WalkTo(w->transform().GetPosition());
      }
      case GoalKind::Hunt: return PursueHunt(pc);
      case GoalKind::Collect: return PursueCollect(pc);
      case GoalKind::Shop: return PursueShop(pc);
      case GoalKind::Leave:
        // Tells HandleScreens what the pause menu is for: true leads to the main menu, false
        // resumes the game. The Pause goal opens the same menu with the flag cleared.
        leaving = true;
        if (Press("Pause")) Doing("leaving for the menu");
        return;
      case GoalKind::Map:
        // Only opens the map. Once the panel is active, HandleScreens runs MapTour and this code
        // is no longer reached until the map closes.
        if (Press("OpenMap")) mapStep = 0;
        return;
      case GoalKind::Weapons: return PursueWeapons();
      case GoalKind::Pause:
        leaving = false;
        if (Press("Pause")) Doing("pausing for a moment");
        return;
    }
  }

  // Runs one mission from start to end: walk to its start point, wait for missionStarted, then go
  // for the nearest target of its type below the mission's group object. Each look chooses again,
  // so it needs no memory of finished targets.
  void PursueStory(PlayerCharacter& pc) {
    Storyline* s = Storyline::instance.Get();
    if (!s || s->missions.empty()) return EndGoal();
    if (s->currentMission != goal.storyMission) {
      // The mission was won: the next one waits at its start point.
      if (Driving()) Press("ExitVehicle");
      return EndGoal();
    }
    const StoryMission& m = s->missions[static_cast<size_t>(s->currentMission)];
    const int number = s->currentMission + 1;
    if (!s->missionStarted) {
      Transform* start = m.startLocation.Get();
      if (!start) return EndGoal();
      Doing(fmt::format("walk to the start of story mission {}", number));
      return WalkTo(start->GetPosition());
    }
    Transform* group = m.objectsToSpawn.Get();
    if (!group) return EndGoal();
    GameObject& objects = group->gameObject();
    const Vec3 here = pc.GetPosition();
    // Only these two mission types need shooting. The search reaches 120 units instead of the 250
    // of the Arm goal, which keeps the detour short.
    if (m.missionType == StoryMissionType::Kill || m.missionType == StoryMissionType::Explode) {
      if (PickableItem* w = Unarmed() ? WeaponPickup(here, 120) : nullptr) {
        Doing(fmt::format("fetch a weapon for story mission {}", number));
        return WalkTo(w->transform().GetPosition());
      }
    }
    switch (m.missionType) {
      case StoryMissionType::Kill: {
        // Enemies without addMissionProgress are skipped, as shooting them would not bring the
        // mission forward.
        Enemy* target = NearestIn<MissionEnemy>(objects, here, [](MissionEnemy& me) {
          Enemy* e = me.gameObject().GetComponent<Enemy>();
          return e && Alive(*e) && me.addMissionProgress;
        });
        if (!target) {
          Doing(fmt::format("go to the enemies of story mission {}", number));
          NothingHere(here, group->GetPosition());
          return WalkTo(group->GetPosition());
        }
        Doing(fmt::format("fight the enemies of story mission {}", number));
        return Engage(target->gameObject());
      }
      case StoryMissionType::Collect: {
        MissionItem* bar = NearestComponentIn<MissionItem>(objects, here);
        Doing(fmt::format("collect the gold bars of story mission {}", number));
        if (!bar) NothingHere(here, group->GetPosition());
        return WalkTo(bar ? bar->transform().GetPosition() : group->GetPosition());
      }
      case StoryMissionType::Explode: {
        GameObject* target = ExplodeTarget(objects, here);
        if (!target) {
          Doing(fmt::format("go to the objects of story mission {}", number));
          NothingHere(here, group->GetPosition());
          return WalkTo(group->GetPosition());
        }
        Doing(fmt::format("blow up the objects of story mission {}", number));
        return Engage(*target);
      }
      case StoryMissionType::Stunt: {
        StuntItem* trophy = NearestComponentIn<StuntItem>(objects, here);
        // Falls back on the group's own position, so there is a point to head for even when no
        // trophy is found.
        const Vec3 goalPoint = trophy ? trophy->transform().GetPosition() : group->GetPosition();
        if (Driving()) {
          Doing(fmt::format("drive to the stunt trophy of story mission {}", number));
          return DriveTo(goalPoint);
        }
        Doing(fmt::format("find a car for story mission {}", number));
        return GetInACar(pc, goalPoint);
      }
    }
  }

  /// At the mission's place with nothing left to do there: drop it until the scene loads again
  /// (a trip to the menu soon brings its objects back).
  void NothingHere(Vec3 here, Vec3 group) {
    // Being far away proves nothing, as the mission's objects are only judged on the spot. Leaving
    // the 12 unit circle starts the wait over.
    if (FlatDistance(here, group) > 12) {
      nothingSince = -1;
      return;
    }
    if (nothingSince < 0) nothingSince = now;
    if (now - nothingSince < 20) return;
    nothingSince = -1;
    // Keeps ChooseGoal from taking up the same mission again at once. The next line moves the
    // departure to at most 30 seconds from now but never puts it off.
    storyBlockedUntil = now + 240;
    leaveAt = std::min(leaveAt, now + 30);
    DropGoal("nothing left to do for the mission");
  }

  template <class T, class Pred>
  Enemy* NearestIn(GameObject& root, Vec3 from, Pred pred) {
    std::vector<T*> all;
    root.GetComponentsInChildren(all);
    Enemy* best = nullptr;
    float bestD = std::numeric_limits<float>::max();
    for (T* c : all) {
      if (Avoided(&c->gameObject()) || !pred(*c)) continue;
      const float d = FlatDistance(from, c->transform().GetPosition());
      // Measures to the object carrying T but returns the Enemy beside it, so pred has to reject
      // objects without one.
      if (d < bestD) bestD = d, best = c->gameObject().template GetComponent<Enemy>();
    }
    return best;
  }

  template <class T>
  T* NearestComponentIn(GameObject& root, Vec3 from) {
    std::vector<T*> all;
    root.GetComponentsInChildren(all);
    T* best = nullptr;
    float bestD = std::numeric_limits<float>::max();
    for (T* c : all) {
      if (c->IsDestroying() || Avoided(&c->gameObject())) continue;
      const float d = FlatDistance(from, c->transform().GetPosition());
      if (d < bestD) bestD = d, best = c;
    }
    return best;
  }

  GameObject* ExplodeTarget(GameObject& root, Vec3 from) {
    GameObject* best = nullptr;
    float bestD = std::numeric_limits<float>::max();
    std::vector<ExplodableObject*> props;
    root.GetComponentsInChildren(props);
    for (ExplodableObject* p : props) {
      // Props that do not belong to a mission, and those whose once flag is already cleared, are
      // no longer targets.
      if (!p->missionObject || !p->once || Avoided(&p->gameObject())) continue;
      const float d = FlatDistance(from, p->transform().GetPosition());
      if (d < bestD) bestD = d, best = &p->gameObject();
    }
    // Mission cars of the running mission (switched on with its group).
    std::vector<MissionCar*> cars;
    world.FindAll(cars);
    for (MissionCar* c : cars) {
      Enemy* e = c->gameObject().GetComponent<Enemy>();
      if (!e || e->isDead || Avoided(&c->gameObject())) continue;
      // The cars are searched for in the whole world, not below the mission's group, so closeness
      // to the group decides whether one belongs to it. The limit is 60 units.
      if (FlatDistance(c->transform().GetPosition(), root.transform().GetPosition()) > 60) continue;
      const float d = FlatDistance(from, c->transform().GetPosition());
      if (d < bestD) bestD = d, best = &c->gameObject();
    }
    return best;
  }

  void PursueHunt(PlayerCharacter& pc) {
    // Kills since the goal began, whoever they were. Those made against a threat on the way count
    // as well.
    goal.done = Kills() - killsAtStart;
    if (goal.done >= goal.wanted) return EndGoal();
    const Vec3 here = pc.GetPosition();
    // What the side mission on the HUD asks for first.
    bool wantPolice = true, wantSwat = true, wantMafia = true, anyCar = true, policeCar = false, ambulance = false;
    if (GameManager* gm = GameManager::instance.Get();
        gm && gm->currentMission >= 0 && gm->currentMission < static_cast<int>(gm->missions.size())) {
      const Mission& m = gm->missions[static_cast<size_t>(gm->currentMission)];
      wantPolice = m.policeToKilll > 0;
      wantSwat = m.swatToKill > 0;
      wantMafia = m.mafiaMembersTokill > 0;
      anyCar = m.carsToExplode > 0;
      policeCar = m.policeCarsToExplode > 0;
      ambulance = m.ambulanceToExplode > 0;
      // A mission that asks for something other than kills or cars would leave nothing to hunt, so
      // police and any car serve instead.
      if (!wantPolice && !wantSwat && !wantMafia && !anyCar && !policeCar && !ambulance) wantPolice = anyCar = true;
    }
    // For a mission that asks only for police, wantPolice is the one flag set: a policeman
    // matches, while a mafia member and every vehicle are turned down.
    auto wanted = [&](const Enemy& e) {
      if (!Alive(e)) return false;
      if (!IsCharacter(e)) {
        if (e.gameObject().GetComponent<MissionCar>()) return false;  // the story's
        return anyCar || (policeCar && e.vehicleType == VehicleType::Police) ||
               (ambulance && e.vehicleType == VehicleType::Ambulance);
      }
      return (wantPolice && e.characterType == CharacterType::Police) ||
             (wantSwat && e.characterType == CharacterType::Swat) ||
             (wantMafia && e.characterType == CharacterType::Mafia);
    };
    // Tries in order whoever is attacking, then a wanted target within 110 units, then any living
    // person within 80. If all three fail, it roams to find others.
    Enemy* target = Threat(here);
    if (!target) target = Nearest<Enemy>(here, 110, wanted);
    if (!target) target = Nearest<Enemy>(here, 80, [](const Enemy& e) { return Alive(e) && IsCharacter(e); });
    if (!target) {
      Doing("looking for someone to fight");
      return Roam(here);
    }
    Doing(fmt::format("hunting ({} of {})", goal.done, goal.wanted));
    Engage(target->gameObject());
  }

  void PursueCollect(PlayerCharacter& pc) {
    const Vec3 here = pc.GetPosition();
    // Taken items are destroyed (pickups, bubbles) or switched off (sushi).
    if (GameObject* last = collecting.Get(); collecting != Ref<GameObject>() && (!last || !last->ActiveInHierarchy()))
      ++goal.done, collecting = {};
    GameObject* best = nullptr;
    float bestD = 160;
    // Shared by the three searches below. They all narrow the same best and bestD, so the nearest
    // object wins whatever its type.
    auto consider = [&](Component* c) {
      if (c->IsDestroying() || Avoided(&c->gameObject())) return;
      const float d = FlatDistance(here, c->transform().GetPosition());
      if (d < bestD) bestD = d, best = &c->gameObject();
    };
    std::vector<PickableItem*> items;
    world.FindAll(items);
    for (PickableItem* i : items) consider(i);
    std::vector<SwingBubble*> bubbles;
    world.FindAll(bubbles);
    for (SwingBubble* b : bubbles) consider(b);
    std::vector<SushiPiece*> pieces;
    world.FindAll(pieces);
    for (SushiPiece* p : pieces) consider(p);
    if (!best || goal.done >= goal.wanted) return EndGoal();
    // Remembered so that the next look can see whether it has been taken. If another item is
    // nearer by then, that one replaces it without being counted.
    collecting = best;
    Doing(fmt::format("collecting ({} of {})", goal.done, goal.wanted));
    WalkTo(best->transform().GetPosition());
  }

  void PursueShop(PlayerCharacter& pc) {
    GameObject* entrance = shopEntrance.Get();
    if (!entrance) return EndGoal();
    if (goal.step > 0) return EndGoal();  // shopped
    // The control becoming available is the sign of having arrived. The same ShopPause button is
    // pressed again in Shopping to leave.
    if (CanPress("ShopPause")) {
      if (Press("ShopPause")) {
        shopBuys = 0;
        goal.step = 1;
        Doing("entering the shop");
      }
      walking = false;
      return;
    }
    Doing("walk to the shop");
    WalkTo(entrance->transform().GetPosition());
    (void)pc;
  }

  // Steps forward by time and successful presses: next weapon, perhaps the weapon panel, an equip
  // button in it, and the panel button once more. The waits give the screen time to follow.
  void PursueWeapons() {
    switch (goal.step) {
      case 0:
        if (Press("NextWeapon")) goal.step = 1, goal.stepAt = now;
        Doing("switching weapons");
        return;
      case 1:
        if (now - goal.stepAt < 1) return;
        if (rng.Chance(0.3) && Press("Weapons")) {
          goal.step = 2, goal.stepAt = now;
          return;
        }
        return EndGoal();
      case 2:
        if (now - goal.stepAt < 0.5) return;
        Press(rng.Chance(0.5) ? "EquipPistol" : "EquipRifle");
        goal.step = 3, goal.stepAt = now;
        return;
      default:
        if (now - goal.stepAt < 0.5) return;
        Press("Weapons");
        return EndGoal();
    }
  }

  /// Wanders to a drawn sidewalk point when there is nothing to do here.
  void Roam(Vec3 here) {
    // Keeps the drawn point until it is within 3 units. Otherwise every look would draw a new
    // direction and the player would go nowhere.
    if (walking && FlatDistance(here, destination) > 3) return;
    // Sine goes to x and cosine to z, matching YawOf: an angle of 90 degrees leads along +x.
    const float angle = static_cast<float>(rng.Between(0, 2 * Mathf::Pi));
    const float r = static_cast<float>(rng.Between(60, 140));
    WalkTo(here + Vec3{std::sin(angle) * r, 0, std::cos(angle) * r});
  }

  // ---- screens -----------------------------------------------------------------------------

  /// Deals with whatever covers the game; true while something does.
  bool HandleScreens(PlayerCharacter& pc) {
    // Starts the timer when the screen's name changes and returns the seconds since then. Calling
    // it again with the same name does not restart it.
    auto since = [&](const char* what) {
      if (modal != what) modal = what, modalSince = now;
      return now - modalSince;
    };
    if (PlayerHealth* h = pc.gameObject().GetComponent<PlayerHealth>(); h && h->IsDead()) {
      const double t = since("dead");
      Doing("dead");
      if (goal.kind != GoalKind::None) EndGoal();
      if (Shown("Rewarded Weapon")) {
        // Drawn once per death. The flag stops each look from drawing again, and it is cleared as
        // soon as the player is alive.
        if (!keepDecided) keepDecided = true, keepWanted = rng.Chance(0.5);
        if (keepWanted && keepPressedAt < 0) {
          if (Press("KeepWeapons")) keepPressedAt = now;
          Doing("keeping the weapons (video)");
        } else if (!keepWanted || now - keepPressedAt > 20) {
          if (t > 1) Press("NoThanks");
          Doing("not keeping the weapons");
        }
      }
      return true;
    }
    keepDecided = false;
    keepPressedAt = -1;
    // The comparison holds whenever it is reached. The call is there to set the screen's timer,
    // and the result tells ThinkGame to wait.
    if (Shown("PauseLoadingPanel")) return since("loading") >= 0;
    for (const Ref<ShopTrigger>& shop : shops)
      if (shop && shop->paused) return Shopping(since("shop"));
    // Game time stands still here, so a wait measured in it would not end. These timers work
    // because now is real time.
    if (world.TimeScale() == 0) {
      if (Shown("PauseMenu")) {
        const double t = since("pause");
        if (leaving) {
          if (t > 0.6 && Press("GoToMainMenu")) Doing("going back to the menu");
        } else if (t > 2.0 && Press("ResumeGame")) {
          Doing("resumed");
          if (goal.kind == GoalKind::Pause) EndGoal();
        }
        return true;
      }
      // Time is stopped without a pause menu or a shop, which is taken to be the screen after a
      // won mission.
      const double t = since("success");
      if (t > 1.5 && Press("SuccessContinue")) Doing("continue after the mission");
      return true;
    }
    if (Shown("PauseMenu")) {
      // Shown with the game running (a pause left over): close it.
      Press("ResumeGame");
      return true;
    }
    if (GameObject* ad = houseAd.Get(); ad && ad->ActiveInHierarchy()) {
      if (since("house ad") > 2.0 && Press("HouseAdClose")) Doing("closed the house ad");
      return since("house ad") < 12;  // a missing close button must not stop the game
    }
    if (GameObject* bigMap = bigMapPanel.Get(); bigMap && bigMap->ActiveSelf()) {
      MapTour(since("map"));
      return true;
    }
    // The map was asked for but is not open. After 3 seconds the goal is given up; until then,
    // returning false lets Pursue press OpenMap again.
    if (goal.kind == GoalKind::Map) {
      if (since("map wait") > 3) EndGoal();
      return false;
    }
    // Forgetting the name makes a screen that comes back later start its timer from zero.
    modal.clear();
    return false;
  }

  bool Shopping(double t) {
    walking = false;
    if (t < 0.8) return true;
    if (Shown("NotEnoughCash")) {
      Press("CashOk");
      return true;
    }
    if (Shown("ConfirmPurchase")) {
      if (Press("ConfirmYes")) ++shopBuys;
      return true;
    }
    GameManager* gm = GameManager::instance.Get();
    // Stops after two confirmed purchases or 8 seconds, whichever comes first. The time limit
    // covers purchases that are refused and so never raise shopBuys.
    if (shopBuys < 2 && t < 8 && gm && BuyOne("InGameShop", gm->Money())) return true;
    if (Press("ShopPause")) {
      Doing("left the shop");
      if (goal.kind == GoalKind::Shop) EndGoal();
    }
    return true;
  }

  // One step per look, with t the seconds since the map opened. It zooms in, presses the pointer
  // down, drags for ten looks (mapStep 2 to 11), lets go at 12, zooms out and closes. Down must
  // come before the moves and up after them, or the drag would be left open.
  void MapTour(double t) {
    Doing("looking at the big map");
    if (mapStep == 0 && t > 0.8 && Press("ZoomIn")) ++mapStep;
    if (mapStep == 1 && t > 1.6) {
      hands.pointer.push_back(InputEvent::PointerDown({960, 540}));
      ++mapStep;
    } else if (mapStep >= 2 && mapStep < 12) {
      hands.pointer.push_back(InputEvent::PointerMove({rng.Chance(0.5) ? 6.0f : -6.0f, 4}));
      ++mapStep;
    } else if (mapStep == 12) {
      hands.pointer.push_back(InputEvent::PointerUp());
      ++mapStep;
    } else if (mapStep == 13 && Press("ZoomOut")) {
      ++mapStep;
    } else if (mapStep == 14 && t > 5 && Press("CloseMap")) {
      mapStep = 0;
      if (goal.kind == GoalKind::Map) EndGoal();
    }
  }

  // ---- plans for the body ------------------------------------------------------------------

  void WalkTo(Vec3 point) {
    // Drops the aim first, so that the player faces the path. Calling this at every look is cheap,
    // because Plan keeps a path that still fits.
    aimAt = {};
    lookAlong = Vec3::Zero();
    fire = false;
    walking = true;
    travel = Travel::OnFoot;
    destination = point;
    running = true;
    Plan();
  }

  void DriveTo(Vec3 point) {
    aimAt = {};
    lookAlong = Vec3::Zero();
    fire = false;
    walking = true;
    travel = Travel::ByCar;
    destination = point;
    Plan();
  }

  // Searches a new path only when the destination has shifted by more than 4 units, the old path
  // is 6 seconds old or there is none. A target walking 1 unit per look keeps its path until the
  // shifts add up to more than 4.
  void Plan() {
    PlayerCharacter* pc = Player();
    if (!pc) return;
    const Vec3 from = travel == Travel::ByCar && Entry() && Entry()->Vehicle()
                          ? Entry()->Vehicle()->transform().GetPosition()
                          : pc->GetPosition();
    const bool moved = FlatDistance(destination, plannedFor) > 4;
    if (!moved && now - plannedAt < 6 && !path.empty()) return;
    path = grid.FindPath(from, destination, travel);
    waypoint = 0;
    plannedFor = destination;
    plannedAt = now;
    if (path.empty()) path.push_back(destination);  // no way known: try straight on
  }

  /// Plans a fight with a character, a vehicle or a prop: get into range and line, then fire.
  void Engage(GameObject& target) {
    PlayerCharacter* pc = Player();
    if (!pc) return;
    aimAt = &target;
    const Enemy* e = target.GetComponent<Enemy>();
    // Three kinds of target: people, vehicles (an Enemy that is no person) and props (no Enemy at
    // all). They differ in the distance that is kept from them.
    const bool vehicle = e && !IsCharacter(*e);
    const bool prop = !e;
    const WeaponStats& weapon = WeaponNow(*pc);
    // With fists the player must come within 1 unit. Otherwise the upper limit stays 1 below the
    // weapon's range: a range of 15 gives 4 to 14 against a person, and a range of 50 gives 12 to
    // 23 against a vehicle.
    if (weapon.range < 5) {
      standMin = 0, standMax = 1.0f;
    } else if (vehicle) {
      standMin = 12, standMax = std::min(23.0f, weapon.range - 1);
    } else if (prop) {
      standMin = 7, standMax = std::min(20.0f, weapon.range - 1);
    } else {
      standMin = 4, standMax = std::min(18.0f, weapon.range - 1);
    }
    const Vec3 here = pc->GetPosition(), there = target.transform().GetPosition();
    const float d = FlatDistance(here, there);
    const bool sight = LineOfSight(*pc, target);
    // Accepts distances down to half of standMin, so the player does not step back and forth at
    // the edge. Against a vehicle, that means 6 to 23 with a long-range weapon.
    inRange = d <= standMax && d >= standMin * 0.5f && sight;
    if (inRange) {
      walking = false;
      fire = true;
    } else {
      // Allows shooting on the way when the target is visible and in weapon range, although the
      // preferred distance has not been reached.
      fire = sight && d <= weapon.range;
      walking = true;
      travel = Travel::OnFoot;
      running = d > standMax + 10;
      // At 5 units from a vehicle with standMin 12, the destination lies 14 units from it, on the
      // player's side.
      if (d < standMin * 0.5f) {
        // Too close for a blast or a low aim: back off along the line.
        destination = there + (here - there).Normalized() * (standMin + 2);
      } else {
        destination = there;
      }
      Plan();
    }
    MaybeTornado(*pc, target, d, e != nullptr && IsCharacter(*e));
  }

  // Falls back on the fists when there is no attack component, so callers get valid stats in every
  // case.
  const WeaponStats& WeaponNow(PlayerCharacter& pc) const {
    if (auto* attack = pc.gameObject().GetComponent<PlayerAttack>()) return attack->CurrentStats();
    return WeaponTable::kFists;
  }

  bool LineOfSight(PlayerCharacter& pc, GameObject& target) const {
    const Vec3 eye = pc.GetPosition() + Vec3{0, 1.3f, 0};
    const Vec3 aim = AimPoint(target);
    RaycastHit hit;
    const Vec3 dir = aim - eye;
    const float len = dir.Magnitude();
    if (len < 0.5f) return true;
    // The ray goes 1 unit past the aim point so that it can reach the body around it. Hitting
    // nothing at all means that nothing is in the way.
    if (!Physics::Raycast(eye, dir, hit, len + 1, kDefaultRaycastLayers)) return true;
    if (!hit.transform) return false;
    Transform& root = hit.transform->Root();
    if (&root == &pc.transform()) return true;  // our own capsule
    // Compares the topmost transforms, because the collider that was hit may be a child part of
    // the target.
    return &root == &target.transform().Root();
  }

  void MaybeTornado(PlayerCharacter& pc, GameObject& target, float d, bool character) {
    if (!character || d > 25 || now < tornadoReadyAt) return;
    std::vector<TornadoSkill*> skills;
    world.FindAll(skills);
    if (skills.empty() || skills.front()->disabled) return;
    // Counts living people within 25 units of the player. With fewer than two, the skill is used
    // only by a 5 percent chance per look.
    int hostile = 0;
    std::vector<Enemy*> enemies;
    world.FindAll(enemies);
    for (Enemy* e : enemies)
      if (Alive(*e) && IsCharacter(*e) && FlatDistance(e->transform().GetPosition(), pc.GetPosition()) < 25) ++hostile;
    if (hostile < 2 && !rng.Chance(0.05)) return;
    // The crosshair check comes first, so the button is pressed only while the screen centre is on
    // the target.
    if (CrosshairOn(target) && Press("Tornado")) {
      tornadoReadyAt = now + 8;
      // Also holds back the rope for 3 seconds after the skill.
      ropeReadyAt = now + 3;
      Doing("summoned a tornado");
    }
  }

  /// What the screen centre points at, as the crosshair shows it.
  bool CrosshairHit(RaycastHit& hit, float range = 120) const {
    Camera* cam = Camera::Main();
    PlayerCharacter* pc = Player();
    if (!cam || !pc) return false;
    Ray ray = cam->ViewportPointToRay({0.5f, 0.5f, 0});
    ray.direction = ray.direction.Normalized();
    const Vec3 chest = pc->GetPosition() + Vec3{0, 1.3f, 0};
    // Starts the ray just beyond the player, so that the camera's view does not end at the
    // player's own back. With the chest 4 units along the ray it starts at 4.6; the max keeps it
    // from starting behind the camera.
    const float start = std::max(0.0f, Vec3::Dot(chest - ray.origin, ray.direction) + 0.6f);
    return Physics::Raycast(ray.GetPoint(start), ray.direction, hit, range, kDefaultRaycastLayers);
  }

  bool CrosshairOn(GameObject& target) const {
    RaycastHit hit;
    if (!CrosshairHit(hit) || !hit.transform) return false;
    return &hit.transform->Root() == &target.transform().Root();
  }

  /// Walks to a car that can be driven and gets in at its door.
  void GetInACar(PlayerCharacter& pc, Vec3 goalPoint) {
    const Vec3 here = pc.GetPosition();
    VehicleFittings* v = car ? car->GetComponent<VehicleFittings>() : nullptr;
    // Stays with the car chosen earlier as long as it can be entered. Choosing the nearest at
    // every look could send the player back and forth between two.
    if (!v || !v->CanEnter() || Avoided(&v->gameObject())) {
      v = Nearest<VehicleFittings>(here, 220, [&](const VehicleFittings& f) {
        if (!f.CanEnter()) return false;
        const GameObject& root = f.gameObject();
        const Enemy* e = root.GetComponent<Enemy>();
        const VehicleDriveControl* d = root.GetComponent<VehicleDriveControl>();
        // Not a story mission's car: those are there to be blown up.
        return (!e || !e->isDead) && d && std::abs(d->currentSpeed) < 1.0f && !d->playerControlled &&
               !root.GetComponent<MissionCar>();
      });
      car = v ? &v->gameObject() : nullptr;
      if (!v) {
        // No car near: at least go toward the goal.
        return WalkTo(goalPoint);
      }
    }
    const Transform& body = v->transform();
    // Beside the door, facing along the car, so the key that gets in does not shoot it.
    const Vec3 side = body.TransformPoint({-1.6f, 0, 0});
    VehicleEntryControl* entry = Entry();
    if (entry && entry->NearbyVehicle() == v) {
      walking = false;
      aimAt = {};
      lookAlong = body.Forward();
      // The enter key is tapped only when the player faces along the car to within 12 degrees, and
      // at most once every 0.4 seconds, which leaves time for the entry to show.
      if (std::abs(YawError(pc, here + lookAlong * 10)) < 12 && now - goal.stepAt > 0.4) {
        hands.Tap(VehicleKeys::EnterExit);
        goal.stepAt = now;
        Doing("getting into a car");
      }
      return;
    }
    lookAlong = Vec3::Zero();
    if (FlatDistance(here, side) < 1.0f) {
      // At the door but not in its trigger: a step toward the car.
      WalkTo(body.TransformPoint({-1.1f, 0, 0}));
      // Must come after WalkTo, which switches running on.
      running = false;
      return;
    }
    WalkTo(side);
    running = FlatDistance(here, side) > 6;
  }

  // ---- each frame: the body ------------------------------------------------------------

  Vec3 lookAlong;

  // Signed angle from the heading to the point, positive to the right as YawOf turns from +z to
  // +x. A point right at the player has no direction and gives 0.
  float YawError(PlayerCharacter& pc, Vec3 point) const {
    const Vec3 to = Flat(point - pc.GetPosition());
    if (to.SqrMagnitude() < 1e-4f) return 0;
    return Mathf::WrapAngle(YawOf(to) - YawOf(pc.transform().Forward()));
  }

  float DegreesPerPixel(PlayerCharacter& pc) const {
    const InputSystem* input = InputSystem::Current();
    const float scale = input ? const_cast<InputSystem*>(input)->Settings().pointerAxisScale : 0.1f;
    // The lower bound keeps TurnToward from dividing by zero when the turn rate or the axis scale
    // is 0.
    return std::max(0.01f, pc.turnRate * scale);
  }

  // Turns by a share of the remaining angle each frame, so the view slows down as it arrives: an
  // error of 8 degrees becomes 4, then 2. One frame turns at most 40 degrees; an error of 100 asks
  // for 50 and is cut to 40.
  void TurnToward(PlayerCharacter& pc, Vec3 point, float share = 0.5f) {
    const float err = YawError(pc, point);
    const float perPixel = DegreesPerPixel(pc);
    const float maxStep = 40.0f / perPixel;
    hands.turnPixels += std::clamp(err * share / perPixel, -maxStep, maxStep);
  }

  // Carries out the current plan for one frame: picks a point to look at, holds the movement keys
  // toward the next waypoint, watches for getting stuck, and fires.
  void Act() {
    PlayerCharacter* pc = Player();
    if (!pc || (!pc->IsActiveAndEnabled() && !pc->IsInVehicle())) return;
    if (Driving()) return ActDriving(*pc);
    if (pc->gameObject().GetComponent<Ragdoll>() && pc->gameObject().GetComponent<Ragdoll>()->IsActive()) return;
    const Vec3 here = pc->GetPosition();
    GameObject* target = aimAt.Get();
    const bool fighting = target && fire;

    // Looking at the own position stands for no wish to turn, which the distance check further
    // down filters out.
    Vec3 look = here;
    bool move = false;
    if (walking && !path.empty()) {
      while (waypoint + 1 < path.size() && FlatDistance(here, path[waypoint]) < 2.0f) ++waypoint;
      const Vec3 next = path[waypoint];
      const bool last = waypoint + 1 >= path.size();
      // Only the last point ends the walk, and only within 0.8 units. Earlier points are passed at
      // 2 units, which rounds off the corners.
      if (last && FlatDistance(here, next) < 0.8f) {
        walking = false;
      } else {
        look = next;
        move = true;
      }
    }
    // The target gets the view when the player stands still, is in range or is within 30 units.
    // Farther away the view follows the path, which allows running.
    if (fighting && (!move || (inRange || FlatDistance(here, target->transform().GetPosition()) < 30)))
      look = AimPoint(*target);
    if (lookAlong.SqrMagnitude() > 0) look = here + lookAlong * 10;
    if (FlatDistance(look, here) > 0.3f) TurnToward(*pc, look, 0.5f);

    if (move) {
      if (now < sidestepUntil) {
        hands.Hold(sidestepKey);
      } else {
        // Keys by where the waypoint lies from the heading, so the player can face a target
        // while walking past it.
        const Vec3 to = Flat(path[waypoint] - here).Normalized();
        const Vec3 fwd = Flat(pc->transform().Forward()).Normalized();
        const Vec3 right = Flat(pc->transform().Right()).Normalized();
        const float f = Vec3::Dot(to, fwd), r = Vec3::Dot(to, right);
        // The limit 0.38 is about the sine of 22 degrees, so it picks one of eight directions. A
        // waypoint 45 degrees to the right gives 0.71 on both axes and holds W and D; one 10
        // degrees to the right gives only W.
        if (f > 0.38f) hands.Hold(KeyCode::W);
        if (f < -0.38f) hands.Hold(KeyCode::S);
        if (r > 0.38f) hands.Hold(KeyCode::D);
        if (r < -0.38f) hands.Hold(KeyCode::A);
        // Running needs the waypoint within about 20 degrees of straight ahead.
        if (running && f > 0.94f) hands.Hold(KeyCode::LeftShift);
      }
      // May search a new path or drop the goal, which empties path. Code after this call has to
      // check path again before indexing it, as MaybeRope does.
      WatchProgress(*pc);
      if (!fighting) MaybeRope(*pc);
    } else {
      // Standing still on purpose is not being stuck, so the timer is kept fresh until walking
      // starts again.
      progressFrom = here;
      progressAt = now;
    }
    if (fighting && CrosshairOn(*target)) {
      if (CharacterKitController* controller = CharacterKitController::Instance()) hands.Hold(controller->fireKey);
    }
  }

  void WatchProgress(PlayerCharacter& pc) {
    const Vec3 here = pc.GetPosition();
    if (FlatDistance(here, progressFrom) > 1.5f) {
      progressFrom = here;
      progressAt = now;
      unstick = 0;
      return;
    }
    // Each 1.6 seconds without 1.5 units of movement counts as one failed try. The third forces a
    // new path, and the seventh, after about 11 seconds, gives up the goal.
    if (now - progressAt < 1.6) return;
    // Stuck against something: a step aside and a jump, then a new plan, then give up.
    ++unstick;
    progressAt = now;
    sidestepKey = rng.Chance(0.5) ? KeyCode::A : KeyCode::D;
    sidestepUntil = now + 0.5;
    hands.Tap(KeyCode::Space);
    // Setting plannedAt back gets around Plan's reuse rule, which would keep the same path for an
    // unchanged destination.
    if (unstick == 3) plannedAt = -100, Plan();
    if (unstick >= 7) {
      if (GameObject* t = aimAt.Get()) AvoidFor(t, 90);
      if (goal.kind != GoalKind::None) DropGoal("stuck");
    }
  }

  void MaybeRope(PlayerCharacter& pc) {
    if (now < ropeReadyAt || path.empty() || travel != Travel::OnFoot) return;
    const Vec3 here = pc.GetPosition();
    const Vec3 next = path[waypoint];
    const float ahead = FlatDistance(here, next);
    // The rope is worth it only on a stretch of 28 units or more, with the player facing along it
    // to within 6 degrees.
    if (ahead < 28 || std::abs(YawError(pc, next)) > 6) return;
    RaycastHit hit;
    if (!CrosshairHit(hit, 60) || hit.rigidbody) return;  // only onto the fixed ground
    const float reach = FlatDistance(here, hit.point);
    // The landing point must be at least 12 units away, not beyond the next waypoint, not more
    // than half a unit above the player, and walkable on the grid. Otherwise the rope could lead
    // off the path.
    if (reach < 12 || reach > ahead || hit.point.y > here.y + 0.5f || !grid.Free(hit.point, Travel::OnFoot)) return;
    hands.Tap(KeyCode::T);
    ropeReadyAt = now + rng.Between(2.5, 5.0);
    ++ropes;
    if (trace >= 2) std::fprintf(stderr, "[%8.2f s]   rope %.0f m ahead\n", world.GameTime(), reach);
  }

  void ActDriving(PlayerCharacter& pc) {
    VehicleEntryControl* entry = Entry();
    VehicleFittings* v = entry ? entry->Vehicle() : nullptr;
    if (!v) return;
    const Transform& body = v->transform();
    VehicleDriveControl* drive = body.gameObject().GetComponent<VehicleDriveControl>();
    // Without a route the car is held in place. This also covers the time in which the player is
    // waiting to get out.
    if (!drive || !walking || path.empty()) {
      hands.Hold(VehicleKeys::Handbrake);
      return;
    }
    const Vec3 here = body.GetPosition();
    // Follow the path by a point some metres ahead of the car on it.
    while (waypoint + 1 < path.size() && FlatDistance(here, path[waypoint]) < 6.0f) ++waypoint;
    const Vec3 next = path[waypoint];
    const float toGoal = FlatDistance(here, destination);
    const Vec3 to = Flat(next - here);
    const float err = Mathf::WrapAngle(YawOf(to) - YawOf(body.Forward()));
    const float speed = drive->currentSpeed;
    // While backing up, the steering is the opposite of forward driving: with the waypoint to the
    // right the wheels go left, which swings the nose to the right.
    if (now < reverseUntil) {
      hands.Hold(VehicleKeys::Reverse);
      hands.Hold(err > 0 ? VehicleKeys::SteerLeft : VehicleKeys::SteerRight);
      return;
    }
    // Slows to 4 for turns of more than 35 degrees, and to at most 5 within 25 units of the goal.
    float target = std::abs(err) > 35 ? 4.0f : 11.0f;
    if (toGoal < 25) target = std::min(target, 5.0f);
    // Gives no throttle when the waypoint lies 100 degrees or more to the side. The car then
    // stands until the stuck check below lets it back up and swing round.
    if (speed < target && std::abs(err) < 100) hands.Hold(VehicleKeys::Throttle);
    // The reverse key serves as a brake. With a target of 4 the car brakes above 6.5 and rolls
    // freely between the two, which avoids switching between both pedals.
    if (speed > target + 2.5f) hands.Hold(VehicleKeys::Reverse);
    if (err > 4) hands.Hold(VehicleKeys::SteerRight);
    if (err < -4) hands.Hold(VehicleKeys::SteerLeft);
    // Stuck against something: back up a little and try again.
    if (FlatDistance(here, progressFrom) > 2) {
      progressFrom = here;
      progressAt = now;
    } else if (now - progressAt > 2.5) {
      reverseUntil = now + 1.5;
      // Set ahead by the length of the reversing, so that time does not count toward the next
      // stuck check.
      progressAt = now + 1.5;
      if (++unstick >= 5 && goal.kind != GoalKind::None) DropGoal("car stuck");
    }
    (void)pc;
  }
};

// ---------------------------------------------------------------------------------------

Autopilot::Autopilot(World& world, AutopilotOptions options) : mind_(std::make_unique<Mind>(world, options)) {}
// Defined here, where Mind is a complete type, because destroying the owned Mind needs its full
// definition.
Autopilot::~Autopilot() = default;

// Adds this frame's events to the end of out and leaves what is already in it alone.
void Autopilot::Poll(long long frame, std::vector<InputEvent>& out) { mind_->Poll(frame, out); }

// Refers to the live text inside Mind: it changes with later polls and is valid only as long as
// the Autopilot exists.
const std::string& Autopilot::Activity() const { return mind_->activity; }
int Autopilot::GoalsDropped() const { return mind_->goalsDropped; }
