#pragma once
// LATTICE_UNROLL before a loop over the velocities asks for full unrolling, from
// nvcc in the CUDA build and from the host compiler in the CPU build.

#if defined(__CUDACC__)
#  define LATTICE_UNROLL _Pragma("unroll")
#else
#  define LATTICE_UNROLL _Pragma("GCC unroll 64")
#endif
