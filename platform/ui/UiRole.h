#pragma once
// What the window's front end does with a UI object, said by the scene data so that the front
// end finds its screens by component instead of by path:
//   {"type": "UiRole", "role": "SettingsScreen"}

#include <string_view>
#include <vector>

#include "platform/Engine.h"
#include "platform/ui/UiCanvas.h"

enum class UiRoleKind {
  /// The settings screen: while shown, the front end draws its widgets over it.
  SettingsScreen,
  /// Controls shown while the player walks or drives: while one is shown (and nothing modal
  /// is), the mouse turns the camera.
  MouseLookControls,
  /// A panel chosen from by pointer (the weapons panel): while shown, the cursor comes back.
  PointerPanel,
};
inline std::vector<std::string_view> EnumNames(UiRoleKind) {
  return {"SettingsScreen", "MouseLookControls", "PointerPanel"};
}

class UiRole : public Component {
  COMPONENT(UiRole)
 public:
  UiRoleKind role = UiRoleKind::SettingsScreen;

  static void Describe(TypeBuilder<UiRole>& b) {
    b.Field("role", &UiRole::role).Check("rect", [](const UiRole& c) { return UiRectProblem(c); });
  }
};
