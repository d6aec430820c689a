#pragma once
// One side mission: how many of each kind the player must reach. 0 sets no target of that kind.

#include "platform/Fields.h"

struct Mission {
  int policeToKilll = 0;  // sic: the configured name
  int swatToKill = 0;
  int mafiaMembersTokill = 0;
  int policeCarsToExplode = 0;
  int ambulanceToExplode = 0;
  int carsToExplode = 0;
  int coinsToCollect = 0;

  static void Describe(TypeBuilder<Mission>& b) {
    b.Field("policeToKilll", &Mission::policeToKilll)
        .Field("swatToKill", &Mission::swatToKill)
        .Field("mafiaMembersTokill", &Mission::mafiaMembersTokill)
        .Field("policeCarsToExplode", &Mission::policeCarsToExplode)
        .Field("ambulanceToExplode", &Mission::ambulanceToExplode)
        .Field("carsToExplode", &Mission::carsToExplode)
        .Field("coinsToCollect", &Mission::coinsToCollect);
  }
};
