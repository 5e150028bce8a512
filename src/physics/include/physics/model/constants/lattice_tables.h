#pragma once
// Velocity sets and weights of the lattices, in GPU constant memory. Each record
// of e holds (cx, cy, cx*cy, cx^2, cy^2).
//
// D1Q7: record i has cx = i - 3; the rest velocity is record 3 and the opposite
// of record i is record 6 - i. Weights at T0 = 0.697953322.
//
// D2Q49: record 0 is the rest velocity, then the shells max(|cx|,|cy|) = 1, 2, 3
// (records 1-8, 9-24, 25-48), each sorted by cx then cy; inside a shell the
// opposite of record i is first + last - i. ws[i] = W(|cx|) W(|cy|) at
// T0 = 0.697954, ws_inverse[i] = 1 / ws[i] taken in double. The FP32 tables hold
// the FP64 values rounded to float (so FP32 ws_inverse is not the float
// reciprocal of FP32 ws).

#include "platform/device.h"

namespace Pipeline1D {
inline constexpr int Q = 7;
extern __constant__ int e[7][5];
extern __constant__ double w[7];
}  // namespace Pipeline1D

namespace Pipeline2D {
inline constexpr int Q = 49;
namespace FP32 {
extern __constant__ float e[49][5];
extern __constant__ float ws[49];
extern __constant__ float ws_inverse[49];
}  // namespace FP32
namespace FP64 {
extern __constant__ double e[49][5];
extern __constant__ double ws[49];
extern __constant__ double ws_inverse[49];
}  // namespace FP64
}  // namespace Pipeline2D
