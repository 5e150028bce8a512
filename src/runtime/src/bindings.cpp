// The module `solver`: the run functions of Examples and the memory queries of
// Builtins. A run releases the GIL while it runs; its errors reach Python as
// exceptions carrying the system's messages. A signal that arrives during a
// run (Ctrl-C) is handled once per frame: the run stops in order and the
// exception of the signal's handler (KeyboardInterrupt) is raised.

#include <nanobind/nanobind.h>
#include <nanobind/stl/filesystem.h>
#include <nanobind/stl/string.h>

#include <filesystem>
#include <memory>
#include <string>

#include "runtime/Examples.h"
#include "runtime/interrupt.h"

namespace nb = nanobind;

namespace {

// Calls `run` without the GIL. The render loop, on this thread, takes the GIL
// once per handled frame to run Python's pending signal handlers; when one
// raises, the run stops and its exception is raised here.
template <typename Run>
void runInterruptibly(Run&& run)
{
    std::unique_ptr<nb::python_error> raised;
    {
        nb::gil_scoped_release released;
        const InterruptCheck check([&raised] {
            nb::gil_scoped_acquire gil;
            if (PyErr_CheckSignals() == 0) return false;
            raised = std::make_unique<nb::python_error>();
            return true;
        });
        try {
            run();
        } catch (...) {
            // An error the signal caused (an encoder killed by the same Ctrl-C)
            // is reported as the interrupt.
            if (!raised) {
                nb::gil_scoped_acquire gil;
                if (PyErr_CheckSignals() != 0) raised = std::make_unique<nb::python_error>();
            }
            if (!raised) throw;
        }
    }
    if (raised) throw nb::python_error(std::move(*raised));
}

}  // namespace

NB_MODULE(solver, m)
{
    m.doc() = "Python bindings for Examples namespace";
    m.def("wedge_shock_study", [] { runInterruptibly(Examples::wedgeShockStudy); }, "Run wedge shock study");
    m.def("riem", [] { runInterruptibly(Examples::riem); }, "Run Riemann problem example");
    m.def("gaussian_pulse", [] { runInterruptibly(Examples::gaussianPulse); }, "Run Gaussian pulse example");
    m.def(
        "custom",
        // Paths as str, bytes or any os.PathLike (pathlib.Path), as os.open takes them.
        [](const std::filesystem::path& settings, const std::filesystem::path& case_file,
           const std::filesystem::path& folder) {
            runInterruptibly(
                [&] { Examples::custom_example(settings.native(), case_file.native(), folder.native()); });
        },
        nb::arg("settings"), nb::arg("case"), nb::arg("folder"),
        "Run the case of the case file `case` with the settings file `settings` (paths used as given, relative "
        "ones taken from the working directory); runtime.log is written to the folder `folder`");
    const auto release = nb::call_guard<nb::gil_scoped_release>();
    m.def("getDeviceFreeMemory", &Builtins::getDeviceFreeMemory, release, nb::arg("device"),
          "Get Cuda Device free mem");
    m.def("getDeviceTotalMemory", &Builtins::getDeviceTotalMemory, release, nb::arg("device"),
          "Get Cuda Device total mem");
    m.def("getDeviceUsedMemory", &Builtins::getDeviceUsedMemory, release, nb::arg("device"),
          "Get Cuda Device used mem");
}
