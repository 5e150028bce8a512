#pragma once
// Run assembly: the settings and case files into a ControlSet, the dispatch
// functions that create the user interface, renderer, solver and
// post-processor from the settings' and case's enumerators, and the copy of
// the case's run constants into GPU constant memory.
//
// Every function raises on failure; progress goes to standard output and log
// lines to ControlSet::log.

#include <string>

#include "runtime/ControlSet.h"

// Loads both files into a fresh CommandBuffer. The "rl" logger writes to
// default_dir + "/runtime.log" (truncated; a logger of that name from an
// earlier run is replaced). Raises what the readers raise; a failure of the
// renderer section of the settings (RenderConfig) is logged and raised as the
// settings reader's load error, naming the file.
ControlSet getInitialSettings(std::string settings_path, std::string config_path, std::string default_dir);

// Loads the settings file only, into a fresh CommandBuffer without a case:
// the user interface's launcher loads one (dispatchIO waits for it). The
// logger "runtimeLOG" writes to "Runtime.log" in the settings' logging folder
// (truncated; the lines of reading the settings are written there once the
// folder is known, or into "Runtime.log" in the working directory when the
// settings cannot be read). Raises what the settings reader raises, its load
// error naming the log file its lines went to.
ControlSet getInitialSettings(const char* settings_path);

// The user interface for the settings' context; then waitForCase.
void dispatchIO(ControlSet& set);
// While no case is loaded, renders the user interface so that its launcher can
// load one, then takes that case's boundary files. Raises std::runtime_error
// when there is no open window to load one in (a headless run, or the window
// was closed). A case loaded before leaves everything as it is.
void waitForCase(ControlSet& set);
// Creates ControlSet::rend: the interactive window for GLFW, the no-op provider
// for EGL and DIRECT. Raises "Dispatching UI failed: <reason>" (the reason logged too).
void dispatchSelectorIO(ControlSet& set);
// 1-D: the no-op renderer; 2-D: Renderer; raises "Dispatching failed: <reason>".
void dispatchRenderer(ControlSet& set);
// Through the solver factory; raises "Error dispatching solver. <reason>".
void dispatchSolver(ControlSet& set);
void dispatchPostprocessor(ControlSet& set);
// 1-D: the no-op post-processor; 2-D: Postprocessor for the compute and storage
// precisions (double/double4_32a or float_32/float4); any other pair creates none.
void dispatchPrecision(ControlSet& set);

// Copies the case's run constants (beta, bc scale, edge kinds, boundary
// switches, inflow speed, maximum temperature) into GPU constant memory.
// Raises std::runtime_error naming the constant when a copy fails.
void load_const_conf(ControlSet& set);
