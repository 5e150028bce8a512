// What the debug checks of the relaxation stop: a relaxation parameter that is
// zero, negative or not a number would turn every relaxation factor into an
// infinity or NaN. This suite is built without NDEBUG in every configuration,
// so it runs in the Release builds of `make test` as well.

#if defined(NDEBUG)
#error "relaxation_debug_test checks the debug assertions; build it without NDEBUG"
#endif

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "config/solver_typedefs.h"
#include "constants_guard.h"
#include "physics/model/constants/device_constants.h"
#include "physics/model/constants/lattice_tables.h"
#include "physics/model/constants/reference_temperatures.h"
#include "physics/model/constants/weight_rule.h"
#include "physics/model/entropy/relaxation.h"
#include "platform/cpu/executor.h"

namespace {

enum class Form { ConstantWeights, CellWeights, PopulationArray };

// One relaxation with the parameter beta; the constant-weight form reads it
// from the run constant, the others from the run parameters.
void relax(Form form, double beta)
{
    float f[49], feq[49];
    for (int i = 0; i < 49; ++i) {
        feq[i] = static_cast<float>(Pipeline2D::FP64::ws[i]);
        f[i] = feq[i] * (1.0f + 0.05f * static_cast<float>((i % 3) - 1));
    }
    SolverParams params;
    params.beta = beta;
    params.trigger = 1e-6;
    params.trigger2 = 2.0;
    params.trigger3 = 1.0;
    Properties<float> cell{};
    const Vec3<float> bounds{5.0f, 0.05f, 0.0f};
    physics_test::ConstantsGuard constants;
    constants.setRelaxation(beta);
    float w_inverse[4][Pipeline2D::WEIGHT_ROW_LENGTH];
    const auto W = lattice::weightRule(Pipeline2D::REFERENCE_TEMPERATURE);
    for (int k = 0; k < 4; ++k) w_inverse[k][0] = static_cast<float>(1.0 / W[k]);
    switch (form) {
    case Form::ConstantWeights:
        Pipeline2D::relaxEntropyBSFLOAT<float, float, 49, false>(cell, bounds, f, feq, 0, &params);
        break;
    case Form::CellWeights:
        Pipeline2D::relaxEntropyBS<float, float, 49, false>(cell, bounds, f, feq, w_inverse, 0, 0, &params);
        break;
    case Form::PopulationArray:
        Pipeline2D::relaxEntropyBS<float, float, 49, false>(cell, bounds, f, feq, 0, &params);
        break;
    }
}

TEST(RelaxationParameterCheck, StopsARelaxationWithAParameterOutsideZeroToInfinity)
{
    const struct {
        const char* name;
        Form form;
    } forms[] = {{"constant_weights", Form::ConstantWeights},
                 {"cell_weights", Form::CellWeights},
                 {"population_array", Form::PopulationArray}};
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        EXPECT_NO_THROW(relax(form.form, 0.8));
        for (double beta : {0.0, -0.5, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
            SCOPED_TRACE(std::to_string(beta));
            EXPECT_THROW(relax(form.form, beta), platform::cpu::DeviceTrap);
        }
    }
}

}  // namespace
