#pragma once
// The UI kit: texts, images, sprites and textures, panels shown and hidden by name, value bars.

#include "platform/ui/Sprite.h"
#include "platform/ui/Texture.h"
#include "platform/ui/UiCanvas.h"
#include "platform/ui/UiElements.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiLayout.h"
#include "platform/ui/UiMapView.h"
#include "platform/ui/UiRect.h"
#include "platform/ui/UiRole.h"
#include "platform/ui/UiText.h"
#include "platform/ui/ValueBar.h"

class World;

/// Registers the UI kit's component types (UiText, UiImage, UiElement, ValueBar, UiRect, UiCanvas,
/// UiRole, UiMapView) and asset kinds (Texture, Sprite) for scene files.
void RegisterUiTypes(World& world);
