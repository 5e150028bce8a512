// The lattice tables in constant memory. The D2Q49 weights take ten distinct
// values, one per class (|cx|, |cy|) in either order; the FP32 tables hold these
// double values rounded to float.

#include "physics/model/constants/lattice_tables.h"

namespace {

// ws by class: W(a) W(b) at T0 = 0.697954.
constexpr double W00 = 0.22721396006905198;
constexpr double W10 = 0.11150008083277116;
constexpr double W20 = 0.012840646928864718;
constexpr double W30 = 0.0003871197411978126;
constexpr double W11 = 0.05471612757392304;
constexpr double W21 = 0.00630125530173576;
constexpr double W31 = 0.00018997020439413025;
constexpr double W22 = 0.0007256693800929046;
constexpr double W32 = 0.00002187747581356319;
constexpr double W33 = 0.0000006595620004136952;

// ws_inverse by class: the double reciprocals of the weights above.
constexpr double INV_W00 = 4.401138027329362;
constexpr double INV_W10 = 8.968603363613783;
constexpr double INV_W20 = 77.87769615813376;
constexpr double INV_W30 = 2583.1800695718443;
constexpr double INV_W11 = 18.27614716792543;
constexpr double INV_W21 = 158.69853737310683;
constexpr double INV_W31 = 5263.983387233216;
constexpr double INV_W22 = 1378.0380259009605;
constexpr double INV_W32 = 45709.11235472781;
constexpr double INV_W33 = 1516157.6915783093;

}  // namespace

namespace Pipeline1D {

__constant__ int e[7][5] = {
    {-3, 0, 0, 9, 0}, {-2, 0, 0, 4, 0}, {-1, 0, 0, 1, 0}, {0, 0, 0, 0, 0},
    {1, 0, 0, 1, 0},  {2, 0, 0, 4, 0},  {3, 0, 0, 9, 0},
};

// W3, W2, W1, W0, W1, W2, W3 at T0 = 0.697953322.
__constant__ double w[7] = {
    0.0008121295336099006, 0.0269381893430284, 0.23391473782539735, 0.4766698865959288,
    0.23391473782539735,   0.0269381893430284, 0.0008121295336099006,
};

}  // namespace Pipeline1D

// Records 0-48: (cx, cy, cx*cy, cx^2, cy^2).
#define SOLVER_D2Q49_VELOCITIES \
    {0, 0, 0, 0, 0}, {-1, -1, 1, 1, 1}, {-1, 0, 0, 1, 0}, {-1, 1, -1, 1, 1}, \
    {0, -1, 0, 0, 1}, {0, 1, 0, 0, 1}, {1, -1, -1, 1, 1}, {1, 0, 0, 1, 0}, \
    {1, 1, 1, 1, 1}, {-2, -2, 4, 4, 4}, {-2, -1, 2, 4, 1}, {-2, 0, 0, 4, 0}, \
    {-2, 1, -2, 4, 1}, {-2, 2, -4, 4, 4}, {-1, -2, 2, 1, 4}, {-1, 2, -2, 1, 4}, \
    {0, -2, 0, 0, 4}, {0, 2, 0, 0, 4}, {1, -2, -2, 1, 4}, {1, 2, 2, 1, 4}, \
    {2, -2, -4, 4, 4}, {2, -1, -2, 4, 1}, {2, 0, 0, 4, 0}, {2, 1, 2, 4, 1}, \
    {2, 2, 4, 4, 4}, {-3, -3, 9, 9, 9}, {-3, -2, 6, 9, 4}, {-3, -1, 3, 9, 1}, \
    {-3, 0, 0, 9, 0}, {-3, 1, -3, 9, 1}, {-3, 2, -6, 9, 4}, {-3, 3, -9, 9, 9}, \
    {-2, -3, 6, 4, 9}, {-2, 3, -6, 4, 9}, {-1, -3, 3, 1, 9}, {-1, 3, -3, 1, 9}, \
    {0, -3, 0, 0, 9}, {0, 3, 0, 0, 9}, {1, -3, -3, 1, 9}, {1, 3, 3, 1, 9}, \
    {2, -3, -6, 4, 9}, {2, 3, 6, 4, 9}, {3, -3, -9, 9, 9}, {3, -2, -6, 9, 4}, \
    {3, -1, -3, 9, 1}, {3, 0, 0, 9, 0}, {3, 1, 3, 9, 1}, {3, 2, 6, 9, 4}, \
    {3, 3, 9, 9, 9}, \

// Weight class of records 0-48.
#define SOLVER_D2Q49_WEIGHTS(prefix) \
    prefix##W00, prefix##W11, prefix##W10, prefix##W11, prefix##W10, prefix##W10, prefix##W11, \
    prefix##W10, prefix##W11, prefix##W22, prefix##W21, prefix##W20, prefix##W21, prefix##W22, \
    prefix##W21, prefix##W21, prefix##W20, prefix##W20, prefix##W21, prefix##W21, prefix##W22, \
    prefix##W21, prefix##W20, prefix##W21, prefix##W22, prefix##W33, prefix##W32, prefix##W31, \
    prefix##W30, prefix##W31, prefix##W32, prefix##W33, prefix##W32, prefix##W32, prefix##W31, \
    prefix##W31, prefix##W30, prefix##W30, prefix##W31, prefix##W31, prefix##W32, prefix##W32, \
    prefix##W33, prefix##W32, prefix##W31, prefix##W30, prefix##W31, prefix##W32, prefix##W33, \

namespace Pipeline2D {
namespace FP32 {
__constant__ float e[49][5] = {SOLVER_D2Q49_VELOCITIES};
__constant__ float ws[49] = {SOLVER_D2Q49_WEIGHTS()};
__constant__ float ws_inverse[49] = {SOLVER_D2Q49_WEIGHTS(INV_)};
}  // namespace FP32
namespace FP64 {
__constant__ double e[49][5] = {SOLVER_D2Q49_VELOCITIES};
__constant__ double ws[49] = {SOLVER_D2Q49_WEIGHTS()};
__constant__ double ws_inverse[49] = {SOLVER_D2Q49_WEIGHTS(INV_)};
}  // namespace FP64
}  // namespace Pipeline2D

#undef SOLVER_D2Q49_VELOCITIES
#undef SOLVER_D2Q49_WEIGHTS
