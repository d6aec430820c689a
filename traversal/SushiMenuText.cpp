/*
 * Reads the saved count once at Start; later changes don't reach the label.
 */
#include "traversal/SushiMenuText.h"

#include <string>

#include "core/SaveKeys.h"
#include "platform/Prefs.h"

void SushiMenuText::Start() {
  sushiText->text = "Sushi Challenges Completed: " + std::to_string(Prefs::GetInt(SaveKeys::SushiCompletedChallenges, 0));
}
