#pragma once
// Element counts of the lattice arrays. Arrays are sized in blocks of scalars
// (16 floats or 32 doubles), counted in four-vector elements.

#include <cstdint>

#include "platform/device.h"

template <typename T4>
struct PlaneBlock;
template <>
struct PlaneBlock<float4> {
    static constexpr std::uint64_t scalars = 16;
};
template <>
struct PlaneBlock<double4> {
    static constexpr std::uint64_t scalars = 32;
};

// Elements of one staged population plane: the cell count rounded down to a
// whole block plus one more block, so a plane always has room for every cell.
template <typename T4>
constexpr std::uint64_t stagedPlaneElements(std::uint64_t cells)
{
    constexpr std::uint64_t block = PlaneBlock<T4>::scalars;
    return (cells / block + 1) * (block / 4);
}

// Elements that hold at least `scalars` scalars, in whole blocks.
template <typename T4>
constexpr std::uint64_t roundedUpElements(std::uint64_t scalars)
{
    constexpr std::uint64_t block = PlaneBlock<T4>::scalars;
    return (scalars + block - 1) / block * (block / 4);
}
