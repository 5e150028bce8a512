/*
 * Scale factors for probe readings. The default constructor derives them from fixed air values,
 * with density following the ideal-gas law p/(R·T). The Config constructor takes density, pressure
 * and sound speed from the configured variables and temperature from T_MAX.
 */
#include "driver/ProbeUnits.h"

#include <cmath>

#include "config/Config.h"
#include "config/physics_typedefs.h"
#include "physics/model/constants/reference_temperatures.h"

namespace {

constexpr double kAirPressure = 100000.0;
constexpr double kAirTemperature = 293.0;
constexpr double kAirGasConstant = 287.0580139160156;

}  // namespace

ProbeUnits::ProbeUnits()
    : density(kAirPressure / (kAirTemperature * kAirGasConstant)),
      velocity(std::sqrt(1.4 * kAirGasConstant * kAirTemperature) / Pipeline1D::SOUND_SPEED),
      pressure(kAirPressure),
      temperature(1.0 / Pipeline1D::REFERENCE_TEMPERATURE)
{
}

ProbeUnits::ProbeUnits(const Config& config)
    : density(config.params.variables[Density]),
      velocity(config.params.variables[Csound] / Pipeline1D::SOUND_SPEED),
      pressure(config.params.variables[Pressure]),
      temperature(config.T_MAX)
{
}
