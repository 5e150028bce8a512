/*
 * Chooses and builds the solver template instance that matches the case's dimension and its
 * compute and DRAM precision settings. Only three combinations are served. A construction failure
 * or an unmatched combination is logged with the numeric type and modes, flushed, and rethrown as
 * a runtime_error. The caller's solver pointer is replaced only on success.
 */
#include "driver/dispatchPrecision.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <exception>
#include <iostream>
#include <stdexcept>

#include "config/CommandBuffer.h"
#include "config/Config.h"
#include "config/SettingsConfig.h"
#include "config/name_maps.h"
#include "driver/Solver.h"

void dispatchPrecision(CommandBuffer& cb, std::unique_ptr<SolverBase>& solver, std::shared_ptr<spdlog::logger>& logger)
{
    std::cout << "Dispatching Solver..." << std::flush;
    const int type = static_cast<int>(cb.config->type);
    const precisionMode compute = cb.settings->precision_modes[ComputeType];
    const precisionMode storage = cb.settings->precision_modes[DRAMType];
    const int compute_value = static_cast<int>(compute);
    const int storage_value = static_cast<int>(storage);

    // Built into a local so the caller's solver is left as it was when construction throws or no
    // combination matches.
    std::unique_ptr<SolverBase> created;
    try {
        if (cb.config->type == Solver1D && compute == float_64 && storage == double64_4_32a) {
            logger->info("Dispatching Solver1D (FP64)");
            created = std::make_unique<Solver<double, double, double4, 1, 7>>(&cb);
        } else if (cb.config->type == Solver2D && compute == float_32 && storage == float32_4) {
            logger->info("Dispatching Solver2D (FP32)");
            created = std::make_unique<Solver<float, float, float4, 2, 8>>(&cb);
        } else if (cb.config->type == Solver2D && compute == float_64 && storage == double64_4_32a) {
            logger->info("Dispatching Solver2D (FP64)");
            created = std::make_unique<Solver<double, double, double4, 2, 8>>(&cb);
        }
    } catch (const std::exception& e) {
        std::cout << std::endl;
        logger->error("Solver construction failed for type={} computeMode={} storageMode={}. Reason: {}", type,
                      compute_value, storage_value, e.what());
        logger->flush();
        // The original exception's message is carried into the new one, but its type is not.
        throw std::runtime_error(fmt::format("Error dispatching solver. The solver could not be made: {}", e.what()));
    }
    if (!created) {
        std::cout << std::endl;
        logger->error(
            "No matching solver was dispatched for type={} computeMode={} storageMode={}. Check that the "
            "corresponding GENERATE_FP*_CODE_* macro is defined for this build.",
            type, compute_value, storage_value);
        logger->flush();
        // Any type other than the two solver constants is named 3-D in this message. The mode
        // names come from precisionWord rather than from the numbers logged above.
        throw std::runtime_error(fmt::format(
            "Error dispatching solver. No solver serves a {} case with runtime.precision.DRAM {} and "
            "runtime.precision.compute {}; the solvers are: 1-D double4_32a with float_64, 2-D float4_32a with "
            "float_32, 2-D double4_32a with float_64",
            type == Solver1D ? "1-D" : type == Solver2D ? "2-D" : "3-D", precisionWord(storage), precisionWord(compute)));
    }
    solver = std::move(created);
    std::cout << "Done!" << std::endl;
}
