// AppLovin event texts reach the handler method by name, and only a handler taking a string.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "kits/ads/AppLovinEvents.h"
#include "tests/support/TestWorld.h"

namespace {

// Delivers event texts to components that register the handler method and checks who receives
// them. Probes record each text, while other objects carry a handler with the wrong argument type,
// no handler at all, or a probe that is inactive or about to be destroyed. The number returned by
// the delivery is compared with what the probes recorded.
class EventProbe : public Component {
  COMPONENT(EventProbe)
 public:
  std::vector<std::string> received;
  bool throws = false;
  static void Describe(TypeBuilder<EventProbe>& b) {
    b.Method<&EventProbe::onAppLovinEventReceived>("onAppLovinEventReceived");
  }
  void onAppLovinEventReceived(std::string ev) {
    // Recorded before the throw, so a throwing probe still shows that the text arrived.
    received.push_back(ev);
    if (throws) throw std::runtime_error("handler bug");
  }
};

/// Same method name, wrong argument: calling it would drop the text.
class IntHandler : public Component {
  COMPONENT(IntHandler)
 public:
  int calls = 0;
  static void Describe(TypeBuilder<IntHandler>& b) {
    b.Method<&IntHandler::onAppLovinEventReceived>("onAppLovinEventReceived");
  }
  void onAppLovinEventReceived(int) { ++calls; }
};

class Bystander : public Component {
  COMPONENT(Bystander)
};

TEST(AdsAppLovinEvents, TextReachesEveryLiveStringHandlerVerbatim) {
  TestWorld t;
  auto* a = t.Object("a")->AddComponent<EventProbe>();
  GameObject* b = t.Object("b");
  b->AddComponent<Bystander>();
  auto* second = b->AddComponent<EventProbe>();
  second->throws = true;
  auto* wrongKind = t.Object("c")->AddComponent<IntHandler>();
  GameObject* hidden = t.Object("hidden");
  auto* inactive = hidden->AddComponent<EventProbe>();
  hidden->SetActive(false);
  GameObject* doomed = t.Object("doomed");
  auto* destroyed = doomed->AddComponent<EventProbe>();
  GameObject* doomedChild = t.Object("doomedChild");
  doomedChild->transform().SetParent(&doomed->transform());
  auto* destroyedChild = doomedChild->AddComponent<EventProbe>();
  // No frame runs before the delivery, so the object and its child must be skipped as soon as
  // destruction is requested.
  t.world().Destroy(doomed);

  // Quotes, an ampersand and shell-like signs must arrive unchanged.
  const std::string text = "LOADREWARDEDFAILED&x=\"1\" $(id)";
  // The two are a and second; a handler that throws still counts as reached.
  EXPECT_EQ(AppLovinEvents::Deliver(t.world(), text), 2);
  EXPECT_EQ(a->received, std::vector<std::string>{text});
  EXPECT_EQ(second->received, std::vector<std::string>{text});
  EXPECT_EQ(wrongKind->calls, 0);
  EXPECT_TRUE(inactive->received.empty());
  EXPECT_TRUE(destroyed->received.empty());
  EXPECT_TRUE(destroyedChild->received.empty());
  EXPECT_EQ(t.log().Count(LogLevel::Error), 1u) << "a throwing handler is logged, the others still run";
  EXPECT_EQ(t.log().Count(LogLevel::Warning), 0u);

  t.Frames(1);
  // After the frame the same two remain, and the earlier exception has not cut off its handler.
  EXPECT_EQ(AppLovinEvents::Deliver(t.world(), "HIDDENREWARDED"), 2);
  EXPECT_EQ(a->received.back(), "HIDDENREWARDED");
}

}  // namespace
