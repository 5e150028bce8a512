// The module `solver`: the run functions of Examples and the memory queries of
// Builtins. A run releases the GIL while it runs; its errors reach Python as
// exceptions carrying the system's messages. A signal that arrives during a
// run (Ctrl-C) is handled once per frame: the run stops in order and the
// exception of the signal's handler (KeyboardInterrupt) is raised.

#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include <cstddef>
#include <memory>
#include <string>

#include "config/interrupt.h"
#include "config/yaml_file.h"
#include "runtime/Examples.h"

namespace nb = nanobind;

// A path argument of a run function: str, bytes or any os.PathLike, as
// os.open takes them, held as the bytes the system is given (os.fsencode).
// Unlike the caster of std::filesystem::path it keeps a NUL character, so the
// function can refuse it naming the argument.
struct PathArgument {
    std::string native;
};

namespace nanobind::detail {
template <>
struct type_caster<PathArgument> {
    NB_TYPE_CASTER(PathArgument, const_name("str | os.PathLike"))

    bool from_python(handle src, uint32_t, cleanup_list*) noexcept
    {
        PyObject* fspath = PyOS_FSPath(src.ptr());
        if (!fspath) {
            PyErr_Clear();
            return false;
        }
        PyObject* bytes = PyUnicode_Check(fspath) ? PyUnicode_EncodeFSDefault(fspath) : Py_NewRef(fspath);
        Py_DECREF(fspath);
        char* data = nullptr;
        Py_ssize_t size = 0;
        // With a size asked for, a NUL does not fail the conversion.
        const bool read = bytes && PyBytes_AsStringAndSize(bytes, &data, &size) == 0;
        if (read) value.native.assign(data, static_cast<std::size_t>(size));
        Py_XDECREF(bytes);
        if (!read) PyErr_Clear();
        return read;
    }
};
}  // namespace nanobind::detail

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

// The system ends a path at a NUL character, so it would open another file
// than the one named: refused as os.open refuses it, naming the argument.
void refuseNul(const PathArgument& path, const char* argument)
{
    const std::size_t at = path.native.find('\0');
    if (at == std::string::npos) return;
    throw nb::value_error(("solver.custom: the argument " + std::string(argument) + " ('" + showingNul(path.native) +
                           "') holds a NUL character (\\0) at position " + std::to_string(at) +
                           ": a path cannot hold one")
                              .c_str());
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
        [](const PathArgument& settings, const PathArgument& case_file, const PathArgument& folder) {
            refuseNul(settings, "settings");
            refuseNul(case_file, "case");
            refuseNul(folder, "folder");
            runInterruptibly(
                [&] { Examples::custom_example(settings.native, case_file.native, folder.native); });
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
