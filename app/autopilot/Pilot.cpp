/*
 * Keeps the state that the autopilot's goals share and the operations they use on it. Survey
 * indexes the scene's UI objects by name, and Shown, CanPress and Press then work from that index
 * instead of searching the world again. A goal runs from StartGoal, which sets its deadline and
 * baselines, to EndGoal or DropGoal, which clear them. Times are compared with `now`, so it has to
 * be kept current for deadlines, press spacing and avoidances to work.
 */
#include "app/autopilot/Pilot.h"

#include <fmt/format.h>

#include <cstdio>

#include "app/autopilot/Goal.h"
#include "app/autopilot/Perception.h"
#include "core/GameManager.h"
#include "economy/ShopTrigger.h"
#include "missions/Storyline.h"
#include "platform/input/UiButton.h"
#include "platform/ui/UiElements.h"
#include "platform/ui/UiText.h"

Pilot::Pilot(World& w, AutopilotOptions o) : world(w), options(o), rng{o.seed * 0x9e3779b97f4a7c15ull + 0x1234567ull} {}

bool Goal::GaveUp(const Pilot& p) const { return p.now > p.progress.deadline; }

// ---- the screen --------------------------------------------------------------------------

void Pilot::Survey() {
  // The lists are emptied first because the loops below only append; a second survey would
  // otherwise keep entries from the previous scene.
  screen.elements.clear();
  screen.buttons.clear();
  screen.houseAd = world.Find("HouseInterstitial");
  if (!screen.houseAd)
    for (GameObject* go : world.AllObjects())
      if (go->name == "HouseInterstitial") screen.houseAd = go;  // placed inactive
  screen.bigMapPanel = {};
  for (GameObject* go : world.AllObjects())
    if (go->name == "BigMapPanel") screen.bigMapPanel = go;
  screen.shopEntrance = world.Find("Shop Entrance");
  screen.shops.clear();
  std::vector<ShopTrigger*> triggers;
  world.FindAll(triggers);
  for (ShopTrigger* shop : triggers) screen.shops.emplace_back(shop);
  std::vector<UiElement*> found;
  std::vector<UiButton*> controls;
  for (GameObject* go : world.AllObjects()) {
    if (go->IsDestroying()) continue;
    found.clear();
    go->GetComponents(found);
    for (UiElement* e : found)
      if (e->category == "My UI") screen.elements[e->Name()].emplace_back(go);
    controls.clear();
    go->GetComponents(controls);
    for (UiButton* b : controls) {
      auto& list = screen.buttons[b->Name()];
      // An object may carry several UiButtons with the same name. Its components are handled in
      // one go, so checking the last entry is enough to list it once.
      if (list.empty() || list.back().Get() != go) list.emplace_back(go);
    }
  }
}

// Several objects may share a name, and one active match is enough. Survey also lists inactive
// objects, so activity is tested here at each call, and references that no longer resolve are
// skipped.
bool Pilot::Shown(std::string_view name) const {
  auto it = screen.elements.find(name);
  if (it == screen.elements.end()) return false;
  for (const Ref<GameObject>& r : it->second)
    if (GameObject* g = r.Get(); g && g->ActiveSelf() && g->ActiveInHierarchy()) return true;
  return false;
}

bool Pilot::CanPress(std::string_view name) const {
  auto it = screen.buttons.find(name);
  if (it == screen.buttons.end()) return false;
  for (const Ref<GameObject>& r : it->second)
    if (GameObject* g = r.Get(); g && g->ActiveInHierarchy()) return true;
  return false;
}

bool Pilot::Press(std::string_view name) {
  // The 0.25 s gap is shared by all controls, so false can mean either an absent control or a
  // press too soon after another. lastPress starts at -10, which lets the first press through at
  // time 0.
  if (!CanPress(name) || now - lastPress < 0.25) return false;
  hands.Press(std::string(name));
  lastPress = now;
  return true;
}

UiText* Pilot::Text(std::string_view path) const {
  GameObject* g = world.Find(path);
  return g ? g->GetComponent<UiText>() : nullptr;
}

double Pilot::ScreenSince(const char* what) {
  // The clock restarts only when the name differs from the last one given, so repeated calls for
  // the same screen keep counting.
  if (modal != what) modal = what, modalSince = now;
  return now - modalSince;
}

bool Pilot::BuyOne(const std::string& shop, int money) {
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
  // Visits each offer once, wrapping round: a first of 5 gives 5, 6, 0, 1, 2, 3, 4. A missing
  // price text or a refused press moves on to the next offer.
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

// ---- goals -------------------------------------------------------------------------------

void Pilot::Doing(std::string what) {
  // Callers may repeat the same text on every look; only a change is stored and traced.
  if (what == activity) return;
  activity = std::move(what);
  if (trace) std::fprintf(stderr, "[%8.2f s] autopilot: %s\n", world.GameTime(), activity.c_str());
}

// The goal is borrowed, not owned, and must outlive its time as current. With now at 100 and a
// budget of 60 the deadline is 160, and GaveUp turns true only after that moment.
void Pilot::StartGoal(Goal& g, double budget, int wanted) {
  goal = &g;
  progress = {};
  progress.startedAt = now;
  progress.deadline = now + budget;
  progress.wanted = wanted;
  progress.stepAt = now;
  body.Reset(now);
  // Kills is a running total, so the value at the start is kept as a baseline for this goal.
  progress.killsAtStart = Kills();
  if (const Storyline* s = Storyline::instance.Get()) progress.storyMission = s->currentMission;
}

void Pilot::EndGoal() {
  goal = nullptr;
  progress = {};
  body.Reset(now);
  if (Driving()) Press("ExitVehicle");
}

void Pilot::DropGoal(const char* why) {
  ++goalsDropped;
  Doing(fmt::format("gave up {} ({})", GoalName(), why));
  // Dropped runs before EndGoal so that the goal can still read its progress, which EndGoal wipes.
  // The name in the message above needs the goal pointer too.
  if (goal) goal->Dropped(*this);
  EndGoal();
}

std::string_view Pilot::GoalName() const { return goal ? goal->Name() : std::string_view("nothing"); }

// ---- targets given up ------------------------------------------------------------------------

bool Pilot::Avoided(const GameObject* g) const {
  // Expired entries may still be in the list, hence the time check. An object listed twice stays
  // avoided until the later time.
  for (const auto& [r, until] : avoid)
    if (r.Get() == g && now < until) return true;
  return false;
}

// A null object adds nothing but still clears out entries that have expired or whose object is
// gone.
void Pilot::AvoidFor(GameObject* g, double seconds) {
  if (g) avoid.emplace_back(g, now + seconds);
  std::erase_if(avoid, [&](const auto& a) { return !a.first.Get() || a.second < now; });
}
