/*
 * Defines the staged (D2Q49, eight staging planes) and population-array launch wrappers. Each
 * wrapper launches one instantiation of a Pipeline2D kernel template over `dims`, using the block
 * and thread counts of `shape`. A wrapper's bool flag only picks which compiled instantiation to
 * launch, through the kernel's last template argument. Both staged steps issue the edge snapshot
 * before their step kernel. The population-array wrappers instantiate the same kernel names
 * without the staging-plane count.
 */
#pragma once
// Definitions of the staged launches; included by the per-precision device-code
// files only.

#include "kernel_launches.h"
#include "platform/device.h"
#include "step_kernels.h"

// The start-of-step copies of the edge lines that every staged step begins with.
template <class T, class T4>
void snapshotEdges(dim3 dims, SystemVariables<T4, 49, 8>* record)
{
    // The snapshot's launch shape comes from `dims` alone, so the caller's `shape` does not size
    // it.
    const LaunchConfig edges = Pipeline2D::edgeSnapshotLaunch(dims);
    platform::launch(Pipeline2D::snapshot_edges<T, T, T4, 49, 8, false>, edges.block, edges.thread, dims, record);
}

template <class T, class T4>
void StagedLaunches<T, T4>::init(const LaunchConfig& shape, dim3 dims, Record* record, SolverParams* params,
                                 bool cellWeights)
{
    if (cellWeights) {
        platform::launch(Pipeline2D::init_kernel_dynw_mb<T, T, T4, 49, 8, false>, shape.block, shape.thread, dims,
                         record, params);
    } else {
        platform::launch(Pipeline2D::init_kernel_dual<T, T, T4, 49, 8, false>, shape.block, shape.thread, dims, record,
                         params);
    }
}

template <class T, class T4>
void StagedLaunches<T, T4>::stepConstantWeights(const LaunchConfig& shape, dim3 dims, Record* record,
                                                SolverParams* params, bool debug)
{
    // The step kernel must be issued after this, so that it reads the edge lines as they were at
    // the start of the step.
    snapshotEdges<T, T4>(dims, record);
    // `debug` is a runtime choice between two compile-time instantiations that differ only in
    // their final template argument.
    if (debug) {
        platform::launch(Pipeline2D::main_kernel_dual<T, T, T4, 49, 8, true>, shape.block, shape.thread, dims, record,
                         params);
    } else {
        platform::launch(Pipeline2D::main_kernel_dual<T, T, T4, 49, 8, false>, shape.block, shape.thread, dims, record,
                         params);
    }
}

template <class T, class T4>
void StagedLaunches<T, T4>::stepDynamicWeights(const LaunchConfig& shape, dim3 dims, Record* record,
                                               SolverParams* params, bool bisection)
{
    snapshotEdges<T, T4>(dims, record);
    // `bisection` selects the instantiation the same way `debug` does in stepConstantWeights.
    if (bisection) {
        platform::launch(Pipeline2D::main_kernel_dynw_mb<T, T, T4, 49, 8, true>, shape.block, shape.thread, dims,
                         record, params);
    } else {
        platform::launch(Pipeline2D::main_kernel_dynw_mb<T, T, T4, 49, 8, false>, shape.block, shape.thread, dims,
                         record, params);
    }
}

template <class T, class T4>
void StagedLaunches<T, T4>::streamSync(const LaunchConfig& shape, dim3 dims, Record* record, int start)
{
    // Independent threads: the CPU layer runs the batch as one pass over the rows.
    platform::launch_rows(Pipeline2D::stream_sync<T, T, T4, 49, 8, false>, shape.block, shape.thread, dims, record,
                          start);
}

template <class T, class T4>
void StagedLaunches<T, T4>::checkTemperatures(const LaunchConfig& shape, dim3 dims, Record* record,
                                              SolverParams* params, bool cellWeights, unsigned* first_cell)
{
    // Unlike the other wrappers, this passes `cellWeights` to the kernel as an argument rather
    // than choosing an instantiation with it.
    platform::launch(Pipeline2D::check_temperature_range<T, T4, 49, 8>, shape.block, shape.thread, dims, record, params,
                     cellWeights, first_cell);
}

template <class T, class T4>
void ArrayLaunches2D<T, T4>::init(const LaunchConfig& shape, dim3 dims, Record* record, SolverParams* params)
{
    // Without the staging-plane argument, these template arguments select the population-array
    // overloads that take Variables<T4, T4>.
    platform::launch(Pipeline2D::init_kernel_dual<T, T, T4, 49, false>, shape.block, shape.thread, dims, record, params);
}

template <class T, class T4>
void ArrayLaunches2D<T, T4>::step(const LaunchConfig& shape, dim3 dims, Record* record, SolverParams* params)
{
    platform::launch(Pipeline2D::main_kernel_dual<T, T, T4, 49, false>, shape.block, shape.thread, dims, record, params);
}
