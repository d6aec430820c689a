// On-screen controls: a press calls a named method with the argument its type takes, or
// raises a one-frame key-down; the input source presses controls by name.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kits/input/InputSystem.h"
#include "kits/input/ModalRule.h"
#include "platform/input/Input.h"
#include "platform/input/UiButton.h"
#include "platform/ui/Ui.h"
#include "tests/support/TestWorld.h"

namespace {

// Logs each call as the method's name plus the argument that arrived, so one vector comparison
// shows which method ran, how often and with what value.
struct Receiver : Component {
  COMPONENT(Receiver)
 public:
  // In call order; tests that press several times clear it between cases so that each comparison
  // covers one case.
  std::vector<std::string> calls;
  void Pause() { calls.push_back("Pause"); }
  void AddItem(int index) { calls.push_back(fmt::format("AddItem {}", index)); }
  void MapSize(float value) { calls.push_back(fmt::format("MapSize {}", value)); }
  void ShowBigMap(bool active) { calls.push_back(fmt::format("ShowBigMap {}", active)); }
  void Say(std::string text) { calls.push_back("Say " + text); }
  // The strings given here are what tests put into UiButton::method. The parameter type of the
  // bound method (none, int, float, bool or string) decides which of the button's argument fields
  // reaches it.
  static void Describe(TypeBuilder<Receiver>& b) {
    b.Method<&Receiver::Pause>("Pause")
        .Method<&Receiver::AddItem>("AddItem")
        .Method<&Receiver::MapSize>("MapSize")
        .Method<&Receiver::ShowBigMap>("ShowBigMap")
        .Method<&Receiver::Say>("Say");
  }
};

/// A second receiver type with a method of the same name.
struct OtherReceiver : Component {
  COMPONENT(OtherReceiver)
 public:
  int pauses = 0;
  void Pause() { ++pauses; }
  static void Describe(TypeBuilder<OtherReceiver>& b) { b.Method<&OtherReceiver::Pause>("Pause"); }
};

/// Key T as gameplay reads it in each frame.
struct KeyReader : Component {
  COMPONENT(KeyReader)
 public:
  // Each list gets the frame number whenever its query is true in Update. A key that goes down in
  // frame 5 and up in frame 6 gives downs {5}, held {5} and ups {6}.
  std::vector<long long> downs, ups, held;
  void Update() override {
    if (Input::GetKeyDown(KeyCode::T)) downs.push_back(Time::FrameCount());
    if (Input::GetKeyUp(KeyCode::T)) ups.push_back(Time::FrameCount());
    if (Input::GetKey(KeyCode::T)) held.push_back(Time::FrameCount());
  }
};

using Frames = std::vector<long long>;

class InputButtonTest : public ::testing::Test {
 protected:
  // The button starts out aimed at the manager, which carries the Receiver. The closing frame gets
  // the key reader started, so that it already records in the first frame a test runs.
  void SetUp() override {
    manager = t.Object("GameManager");
    receiver = manager->AddComponent<Receiver>();
    button = t.Object("Button")->AddComponent<UiButton>();
    button->target = manager;
    reader = t.Object("reader")->AddComponent<KeyReader>();
    t.Frames(1);
  }
  // Between frames this is the number the next Update will see: an event scripted for Now() is
  // played by the very next t.Frames(1), and one for Now() + 1 leaves a quiet frame before it.
  long long Now() { return t.world().FrameCount(); }

  TestWorld t;
  ScriptedInput script;
  // Takes the world and the address of the script, so it must stay declared after both. Members
  // are destroyed in reverse order, so the system also goes away before the things it points to.
  InputSystem input{t.world(), &script};
  GameObject* manager = nullptr;
  Receiver* receiver = nullptr;
  UiButton* button = nullptr;
  KeyReader* reader = nullptr;
};

TEST_F(InputButtonTest, PressCallsTheMethodWithTheArgumentItsTypeTakes) {
  struct Case {
    const char* method;
    int i;
    float f;
    bool b;
    const char* s;
    // The text Receiver logs through fmt, where a bool prints as true or false. -100.5 has an
    // exact float value, so its printed form is stable.
    const char* expected;
  } cases[] = {
      // Every argument field is set: only the one the method's type takes may arrive.
      {"Pause", 7, 2.5f, true, "x", "Pause"},
      {"AddItem", 2, 9.0f, true, "x", "AddItem 2"},
      {"MapSize", 9, -100.5f, true, "x", "MapSize -100.5"},
      {"ShowBigMap", 9, 9.0f, true, "x", "ShowBigMap true"},
      {"ShowBigMap", 9, 9.0f, false, "x", "ShowBigMap false"},
      {"Say", 9, 9.0f, true, "hello", "Say hello"},
  };
  for (const Case& c : cases) {
    button->method = c.method;
    button->intArgument = c.i;
    button->floatArgument = c.f;
    button->boolArgument = c.b;
    button->stringArgument = c.s;
    // The same receiver serves all six cases, so without this the second comparison would still
    // see the first case's call.
    receiver->calls.clear();
    button->Press();
    // Comparing with a one-element vector also proves that the press made exactly one call.
    EXPECT_EQ(receiver->calls, std::vector<std::string>{c.expected}) << c.method;
  }
  // The log is not cleared in the loop, so this covers all the presses above.
  EXPECT_EQ(t.log().Count(LogLevel::Warning), 0u);
}

TEST_F(InputButtonTest, ComponentNamePicksTheReceiverOnTheTarget) {
  // Receiver was added in SetUp and so comes before this component on the same object. Both
  // describe a "Pause", which makes the choice between them depend on order or on the type name.
  auto* other = manager->AddComponent<OtherReceiver>();
  button->method = "Pause";
  button->Press();
  EXPECT_EQ(receiver->calls.size(), 1u) << "without a type name the first component with the method";
  EXPECT_EQ(other->pauses, 0);

  button->component = "OtherReceiver";
  button->Press();
  // Still 1 from the first press: naming the type redirects the call and does not add a second
  // one.
  EXPECT_EQ(receiver->calls.size(), 1u);
  EXPECT_EQ(other->pauses, 1);
}

TEST_F(InputButtonTest, AMissingReceiverWarnsAndCallsNothing) {
  struct Case {
    const char* what;
    const char* method;
    const char* component;
    bool destroyTarget;
    const char* named;  // the warning names it
  } cases[] = {{"unknown method", "Resume", "", false, "Resume"},
               {"type without the method", "AddItem", "OtherReceiver", false, "AddItem"},
               {"destroyed target", "Pause", "", true, "Pause"}};
  // Has "Pause" but no "AddItem", while the Receiver beside it has "AddItem". The second case
  // would therefore make a call if the type name were ignored or used only as a preference.
  manager->AddComponent<OtherReceiver>();
  for (const Case& c : cases) {
    button->method = c.method;
    button->component = c.component;
    // This case has to stay last, because the manager is not created again and a later case would
    // have no target.
    if (c.destroyTarget) {
      t.world().Destroy(manager);
      t.Frames(1);
    }
    // Each case must count its own warning only.
    t.log().Clear();
    button->Press();
    // ASSERT rather than EXPECT, because the next line reads element 0 of the messages.
    ASSERT_EQ(t.log().Count(LogLevel::Warning), 1u) << c.what;
    EXPECT_NE(t.log().Messages(LogLevel::Warning)[0].find(c.named), std::string::npos) << c.what;
    // The receiver belonged to the manager, so after the Destroy its pointer must not be followed.
    if (!c.destroyTarget) {
      EXPECT_TRUE(receiver->calls.empty()) << c.what;
    }
  }
}

TEST_F(InputButtonTest, KeyButtonPressedByTheSourceRaisesTheKeyInThatFrame) {
  button->gameObject().name = "RopeButton";
  // 116 is the ASCII code of a lower case t, the key the reader watches as KeyCode::T.
  button->keyCode = 116;
  const long long f = Now() + 1;
  // The button has no separate button name here, so the script finds it by the name of its object.
  script.PressButton(f, "RopeButton");
  t.Frames(4);
  EXPECT_EQ(reader->downs, Frames{f});
  EXPECT_EQ(reader->held, Frames{f});
  // Nothing releases the key explicitly: a press holds it for one frame and the up edge follows in
  // the next.
  EXPECT_EQ(reader->ups, Frames{f + 1});
}

TEST_F(InputButtonTest, KeyButtonPressedByCodeRaisesTheKeyInTheNextFrame) {
  button->keyCode = KeyCode::T;
  // Press() is called between frames, so the first frame that can show the key is the one numbered
  // Now(). A press by the source, as in the test above, lands in the frame it was scripted for.
  const long long next = Now();
  button->Press();
  EXPECT_FALSE(Input::GetKeyDown(KeyCode::T)) << "the current frame's input is already sampled";
  t.Frames(3);
  EXPECT_EQ(reader->downs, Frames{next});
  EXPECT_EQ(reader->ups, Frames{next + 1});
}

TEST_F(InputButtonTest, SourcePressesOnlyActiveEnabledButtonsAndWarnsOtherwise) {
  button->method = "Pause";
  struct Case {
    const char* what;
    bool active, enabled;
    const char* name;
    size_t calls;
  } cases[] = {{"active", true, true, "Button", 1},
               {"inactive object", false, true, "Button", 0},
               {"disabled", true, false, "Button", 0},
               {"unknown name", true, true, "NoSuchButton", 0}};
  for (const Case& c : cases) {
    // Both flags are set in every case, since the button keeps the state the previous case left it
    // in.
    button->gameObject().SetActive(c.active);
    button->SetEnabled(c.enabled);
    receiver->calls.clear();
    t.log().Clear();
    script.PressButton(Now(), c.name);
    t.Frames(1);
    EXPECT_EQ(receiver->calls.size(), c.calls) << c.what;
    // A press that reaches no usable button must warn exactly once, and a successful one must stay
    // silent. The ASSERT also protects the read of element 0 below.
    ASSERT_EQ(t.log().Count(LogLevel::Warning), c.calls == 0 ? 1u : 0u) << c.what;
    if (c.calls == 0) {
      EXPECT_NE(t.log().Messages(LogLevel::Warning)[0].find(c.name), std::string::npos) << c.what;
    }
  }
}

TEST_F(InputButtonTest, ButtonsLoadFromASceneFile) {
  // The types are registered before the load, since the scene text refers to components by type
  // name.
  RegisterInputTypes(t.world());
  t.world().RegisterComponent<Receiver>();
  t.LoadJson(R"({"objects": [
    {"name": "Shop", "components": [{"type": "Receiver"}]},
    {"name": "Hud", "children": [
      {"name": "SniperSlot", "components": [
        {"type": "UiButton", "buttonName": "Weapon2", "target": "Shop", "method": "AddItem", "intArgument": 2}]},
      {"name": "RopeButton", "components": [{"type": "UiButton", "keyCode": 116}]}]}]})");
  Receiver* shop = t.world().Find("Shop")->GetComponent<Receiver>();
  const long long f = Now();
  // "Weapon2" is the buttonName of the object SniperSlot, while RopeButton sets none and is found
  // by its object name. Both presses fall into frame f: one calls AddItem with 2, the other raises
  // key 116 for the fixture's reader.
  script.PressButton(f, "Weapon2").PressButton(f, "RopeButton");
  t.Frames(1);
  EXPECT_EQ(shop->calls, std::vector<std::string>{"AddItem 2"});
  EXPECT_EQ(reader->downs, Frames{f});
}

// Dialogs: a press runs its call first, then closes and opens the screens it names, so a
// "No" or an "OK" needs no game code, and a closed dialog's buttons can no longer be pressed.
TEST_F(InputButtonTest, PressClosesAndOpensItsScreensAfterTheCall) {
  RegisterInputTypes(t.world());
  t.world().RegisterComponent<Receiver>();
  t.LoadJson(R"({"objects": [
    {"name": "Shop", "components": [{"type": "Receiver"}]},
    {"name": "Hud", "children": [
      {"name": "Confirm", "children": [
        {"name": "Yes", "components": [{"type": "UiButton", "target": "Shop", "method": "Pause", "hide": ["Hud/Confirm"],
                                        "show": ["Hud/Thanks"]}]},
        {"name": "No", "components": [{"type": "UiButton", "hide": ["Hud/Confirm"]}]}]},
      {"name": "Thanks", "active": false, "children": [
        {"name": "Ok", "components": [{"type": "UiButton", "hide": ["Hud/Thanks"]}]}]}]}]})");
  Receiver* shop = t.world().Find("Shop")->GetComponent<Receiver>();
  GameObject* confirm = t.world().Find("Hud/Confirm");
  ASSERT_NE(confirm, nullptr);
  // Thanks starts inactive, so it is taken from the Yes button's show list. That also checks that
  // the path in the scene text resolved to a hidden object.
  GameObject* thanks = t.world().Find("Hud/Confirm/Yes")->GetComponent<UiButton>()->show.at(0).Get();
  ASSERT_NE(thanks, nullptr);

  script.PressButton(Now(), "Yes");
  t.Frames(1);
  EXPECT_EQ(shop->calls, std::vector<std::string>{"Pause"});
  EXPECT_FALSE(confirm->ActiveSelf());
  EXPECT_TRUE(thanks->ActiveSelf());

  script.PressButton(Now(), "No");  // closed with its dialog: warns, nothing happens
  t.Frames(1);
  // The log was not cleared after loading, so the single warning is the one for "No", and the
  // press of "Yes" gave none.
  EXPECT_EQ(t.log().Count(LogLevel::Warning), 1u);

  script.PressButton(Now(), "Ok");
  t.Frames(1);
  EXPECT_FALSE(thanks->ActiveSelf());
  // Still only the call made by "Yes": "Ok" names no method and just closes its screen.
  EXPECT_EQ(shop->calls.size(), 1u);
}

// A shown modal screen lets through only the controls drawn from it on (on it, under it or in
// front of it): the frontmost one decides, so two at once never lock the screen; a screen is
// modal by its UiElement or its UiRect; the dropped presses log at debug level.
TEST_F(InputButtonTest, AShownModalScreenDropsPressesOfTheControlsBehindIt) {
  RegisterInputTypes(t.world());
  RegisterUiTypes(t.world());
  t.world().RegisterComponent<Receiver>();
  t.LoadJson(R"({"objects": [
    {"name": "Shop", "components": [{"type": "Receiver"}]},
    {"name": "Hud", "components": [{"type": "UiCanvas"}, {"type": "UiRect"}], "children": [
      {"name": "Behind", "components": [{"type": "UiRect"}, {"type": "UiButton", "target": "Shop", "method": "Say", "stringArgument": "behind"}]},
      {"name": "Question", "active": false, "components": [{"type": "UiRect"}, {"type": "UiElement", "modal": true}], "children": [
        {"name": "Yes", "components": [{"type": "UiRect"}, {"type": "UiButton", "target": "Shop", "method": "Say", "stringArgument": "yes"}]},
        {"name": "Row", "components": [{"type": "UiRect"}], "children": [
          {"name": "Deep", "components": [{"type": "UiRect"}, {"type": "UiButton", "target": "Shop", "method": "Say", "stringArgument": "deep"}]}]}]},
      {"name": "Message", "active": false, "components": [{"type": "UiRect", "modal": true}], "children": [
        {"name": "Ok", "components": [{"type": "UiRect"}, {"type": "UiButton", "target": "Shop", "method": "Say", "stringArgument": "ok"}]}]},
      {"name": "Plain", "active": false, "components": [{"type": "UiRect"}, {"type": "UiElement"}]}]}]})");
  Receiver* shop = t.world().Find("Shop")->GetComponent<Receiver>();
  // Hidden objects are reached through their parent.
  const Transform& hud = t.world().Find("Hud")->transform();
  // These pointers are taken once, while the panels are hidden, and stay usable as the cases
  // switch the panels on and off.
  GameObject* question = &hud.Find("Question")->gameObject();
  GameObject* message = &hud.Find("Message")->gameObject();
  GameObject* plain = &hud.Find("Plain")->gameObject();
  struct Case {
    const char* what;
    bool question, message, plain;
    // With only the question shown, Behind is dropped by the modal rule, Yes and Deep fire because
    // they sit under the question, and Ok is unavailable because its own panel is hidden.
    std::vector<std::string> fired;  // of Behind, Yes, Deep, Ok pressed in that order
    const char* blockedBy;           // the panel the debug lines name, or nullptr
  } cases[] = {
      {"nothing shown", false, false, false, {"Say behind"}, nullptr},
      {"a panel that is not modal", false, false, true, {"Say behind"}, nullptr},
      {"the question", true, false, false, {"Say yes", "Say deep"}, "Question"},
      {"the message (modal by its rectangle)", false, true, false, {"Say ok"}, "Message"},
      {"both: the message is in front", true, true, false, {"Say ok"}, "Message"},
  };
  // Message follows Question among the Hud's children and so is drawn in front. With both shown it
  // alone decides: Behind, Yes and Deep are dropped and only Ok fires, so the player can still
  // answer something.
  for (const Case& c : cases) {
    question->SetActive(c.question);
    message->SetActive(c.message);
    plain->SetActive(c.plain);
    shop->calls.clear();
    t.log().Clear();
    const long long f = Now();
    // Controls of hidden panels warn as before; only the modal rule is under test here.
    for (const char* name : {"Behind", "Yes", "Deep", "Ok"}) script.PressButton(f, name);
    t.Frames(1);
    EXPECT_EQ(shop->calls, c.fired) << c.what;
    const std::vector<std::string> debug = t.log().Messages(LogLevel::Debug);
    // Debug lines must appear exactly when a modal panel is up. Plain is shown in one case and
    // must leave none.
    EXPECT_EQ(debug.empty(), c.blockedBy == nullptr) << c.what;
    // The "?" merely keeps a null pointer out of find(); in those cases the list is expected to be
    // empty and the loop does not run.
    for (const std::string& line : debug) EXPECT_NE(line.find(c.blockedBy ? c.blockedBy : "?"), std::string::npos) << line;
    // The same answer for a window's hit-testing.
    const GameObject& behind = hud.Find("Behind")->gameObject();
    // Asks the rule directly about the control behind, without a press, and compares only whether
    // some panel blocks it.
    EXPECT_EQ(ModalPanelBlocking(t.world(), behind) != nullptr, c.blockedBy != nullptr) << c.what;
  }
}

}  // namespace
