// Collecting: walks to the nearest pickup, swing bubble or sushi piece, a drawn number of times.

#include <fmt/format.h>

#include "app/autopilot/Goal.h"
#include "app/autopilot/Perception.h"
#include "app/autopilot/Pilot.h"
#include "economy/PickableItem.h"
#include "platform/character/PlayerCharacter.h"
#include "traversal/SushiPiece.h"
#include "traversal/SwingBubble.h"

namespace {

// Each look first settles the item chosen at the look before, then searches the world afresh and
// sends the body to the closest candidate. The target is kept in p.body.collecting and the tally
// in p.progress, so the goal object holds no state of its own.
class CollectGoal final : public Goal {
 public:
  std::string_view Name() const override { return "collecting"; }
  double Budget(const Pilot&) const override { return 90; }
  int Wanted(Pilot& p) override { return p.rng.Range(3, 7); }

  void Pursue(Pilot& p, PlayerCharacter& pc) override {
    GoalProgress& g = p.progress;
    Ref<GameObject>& collecting = p.body.collecting;
    const Vec3 here = pc.GetPosition();
    // Taken items are destroyed (pickups, bubbles) or switched off (sushi).
    if (GameObject* last = collecting.Get(); collecting != Ref<GameObject>() && (!last || !last->ActiveInHierarchy()))
      ++g.done, collecting = {};
    GameObject* best = nullptr;
    // Both the search limit and the running minimum: an item 160 or more away is never chosen, and
    // of two equally near the first one found stays.
    float bestD = 160;
    auto consider = [&](Component* c) {
      if (c->IsDestroying() || p.Avoided(&c->gameObject())) return;
      const float d = FlatDistance(here, c->transform().GetPosition());
      if (d < bestD) bestD = d, best = &c->gameObject();
    };
    std::vector<PickableItem*> items;
    p.world.FindAll(items);
    for (PickableItem* i : items) consider(i);
    std::vector<SwingBubble*> bubbles;
    p.world.FindAll(bubbles);
    for (SwingBubble* b : bubbles) consider(b);
    std::vector<SushiPiece*> pieces;
    p.world.FindAll(pieces);
    for (SushiPiece* piece : pieces) consider(piece);
    // Tested after the count above, so with wanted at 3 the look that counts the third item ends
    // the goal without choosing a fourth.
    if (!best || g.done >= g.wanted) return p.EndGoal();
    // Kept for the next look's count. Switching to a nearer item overwrites it without counting
    // the old one.
    collecting = best;
    p.Doing(fmt::format("collecting ({} of {})", g.done, g.wanted));
    p.body.WalkTo(p, best->transform().GetPosition());
  }
};

}  // namespace

std::unique_ptr<Goal> MakeCollectGoal() { return std::make_unique<CollectGoal>(); }
