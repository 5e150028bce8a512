#pragma once
// Reference temperatures at which the constant lattice weights are taken, and
// the lattice speed of sound sqrt(1.4 T0) that belongs to each.

namespace Pipeline1D {
inline constexpr double REFERENCE_TEMPERATURE = 0.697953322;
inline constexpr double SOUND_SPEED = 0.9885012143644538;
}  // namespace Pipeline1D

namespace Pipeline2D {
inline constexpr double REFERENCE_TEMPERATURE = 0.697954;
inline constexpr double SOUND_SPEED = 0.9885016944851435;
}  // namespace Pipeline2D
