// The module `solver`: the run functions of Examples and the memory queries of
// Builtins. A run releases the GIL while it runs; its errors reach Python as
// exceptions carrying the system's messages.

#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include "runtime/Examples.h"

namespace nb = nanobind;

NB_MODULE(solver, m)
{
    m.doc() = "Python bindings for Examples namespace";
    const auto release = nb::call_guard<nb::gil_scoped_release>();
    m.def("wedge_shock_study", &Examples::wedgeShockStudy, release, "Run wedge shock study");
    m.def("riem", &Examples::riem, release, "Run Riemann problem example");
    m.def("gaussian_pulse", &Examples::gaussianPulse, release, "Run Gaussian pulse example");
    m.def("custom", &Examples::custom_example, release, "Run Gaussian pulse example");
    m.def("getDeviceFreeMemory", &Builtins::getDeviceFreeMemory, release, "Get Cuda Device free mem");
    m.def("getDeviceTotalMemory", &Builtins::getDeviceTotalMemory, release, "Get Cuda Device total mem");
    m.def("getDeviceUsedMemory", &Builtins::getDeviceUsedMemory, release, "Get Cuda Device used mem");
}
