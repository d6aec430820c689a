#pragma once
// Scene-file registration of the monetisation components.

class World;

/// Registers GetJSON and AdsManager so scene files can name them.
void RegisterMonetisationTypes(World& world);
