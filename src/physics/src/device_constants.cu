// Scalar run constants of the lattice kernels with their initial values.

#include "physics/model/constants/device_constants.h"

#include <limits>

#include "physics/model/constants/copy_run_constant.h"

__constant__ double beta_relaxation = 0.0;
__constant__ double beta_relaxation_inverse = std::numeric_limits<double>::infinity();  // 1 / 0
__constant__ double beta_relaxation_two_over = std::numeric_limits<double>::infinity();
__constant__ double scale_of_bc = 0.0;
__constant__ unsigned int boundary_id_x = 0;
__constant__ unsigned int boundary_id_y = 0;
__constant__ double CV_DEVICE = 2.5;
__constant__ double SPACE = 2.0;
__constant__ double v_inf_x = 1.4;
__constant__ double T_MAX = 1.0;
__constant__ double T_MIN = 1.0;
__constant__ double trigger = 0.0;
__constant__ bool boundary_enable = false;
__constant__ bool default_boundary = true;
__constant__ bool nozzle_flow = false;

void setRelaxationParameter(double beta)
{
    copyRunConstant(beta_relaxation, beta, "beta_relaxation");
    copyRunConstant(beta_relaxation_inverse, 1.0 / beta, "beta_relaxation_inverse");
    copyRunConstant(beta_relaxation_two_over, 2.0 / beta, "beta_relaxation_two_over");
}
