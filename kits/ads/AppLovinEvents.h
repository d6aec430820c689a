#pragma once
// Delivery of the AppLovin SDK's event texts. The SDK is not part of the game: it only calls
// a method by name, with the event text, on the components that handle its events.

#include <string_view>

class World;

struct AppLovinEvents {
  /// The method the SDK calls; it takes the event text.
  static constexpr std::string_view HandlerMethod = "onAppLovinEventReceived";

  /// Calls HandlerMethod with the text on every live component on an active object whose
  /// type registers it taking a string. Main thread only. Returns how many were called.
  static int Deliver(World& world, std::string_view text);
};
