/*
 * Passes the two component types to the given world's registry, GetJSON first.
 */
#include "monetisation/Monetisation.h"

#include "monetisation/AdsManager.h"
#include "monetisation/GetJSON.h"

void RegisterMonetisationTypes(World& world) {
  world.RegisterComponent<GetJSON>();
  world.RegisterComponent<AdsManager>();
}
