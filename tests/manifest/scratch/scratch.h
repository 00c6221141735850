// Functions of the scratch module's other sources, one per kind of manifest line.
#pragma once

/// 2x, from the scratch manifest's `core` source.
double scratch_core_twice(double x);
/// 0.5, from its `host` source.
double scratch_host_half();
/// x^3, from the module's second source.
double scratch_more_cube(double x);
