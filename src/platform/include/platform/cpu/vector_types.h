/*
 * Defines the platform's built-in vector types through three macros, each type with x, y, z, w
 * members in order and a constexpr make_* constructor, then dim3. dim3 defaults each extent to 1
 * and converts to and from uint3. The static_asserts fix the sizes and alignments that other code
 * may rely on.
 */
#pragma once
// Built-in vector types of the device platform, with the sizes and alignments
// that nvcc gives them, and their make_* constructors.

struct uint3;

// Two- and four-wide vectors get an explicit alignment, while three-wide ones keep their member's
// natural alignment, so int3 is 12 bytes aligned to 4.
#define PLATFORM_VEC2(T, name, align) \
    struct alignas(align) name { T x, y; }; \
    inline constexpr name make_##name(T x, T y) { return name{x, y}; }
#define PLATFORM_VEC3(T, name) \
    struct name { T x, y, z; }; \
    inline constexpr name make_##name(T x, T y, T z) { return name{x, y, z}; }
#define PLATFORM_VEC4(T, name, align) \
    struct alignas(align) name { T x, y, z, w; }; \
    inline constexpr name make_##name(T x, T y, T z, T w) { return name{x, y, z, w}; }

// Every two- and four-wide type here is aligned to its own size (short2 is 4 bytes aligned to 4),
// except double4 and double4_16a, which are 32 bytes aligned to 16.
PLATFORM_VEC2(char, char2, 2)
PLATFORM_VEC4(char, char4, 4)
PLATFORM_VEC2(unsigned char, uchar2, 2)
PLATFORM_VEC3(unsigned char, uchar3)
PLATFORM_VEC4(unsigned char, uchar4, 4)
PLATFORM_VEC2(short, short2, 4)
PLATFORM_VEC2(unsigned short, ushort2, 4)
PLATFORM_VEC2(int, int2, 8)
PLATFORM_VEC3(int, int3)
PLATFORM_VEC4(int, int4, 16)
PLATFORM_VEC2(unsigned int, uint2, 8)
PLATFORM_VEC3(unsigned int, uint3)
PLATFORM_VEC4(unsigned int, uint4, 16)
PLATFORM_VEC2(long long, longlong2, 16)
PLATFORM_VEC2(unsigned long long, ulonglong2, 16)
PLATFORM_VEC2(float, float2, 8)
PLATFORM_VEC3(float, float3)
PLATFORM_VEC4(float, float4, 16)
PLATFORM_VEC2(double, double2, 16)
PLATFORM_VEC3(double, double3)
PLATFORM_VEC4(double, double4, 16)
PLATFORM_VEC4(double, double4_16a, 16)
PLATFORM_VEC4(double, double4_32a, 32)

#undef PLATFORM_VEC2
#undef PLATFORM_VEC3
#undef PLATFORM_VEC4

struct dim3 {
    // The defaults let dim3(64) mean 64x1x1, and the uint3 constructor and conversion let dim3 and
    // uint3 values be passed for each other.
    unsigned int x, y, z;
    constexpr dim3(unsigned int vx = 1, unsigned int vy = 1, unsigned int vz = 1) : x(vx), y(vy), z(vz) {}
    constexpr dim3(uint3 v) : x(v.x), y(v.y), z(v.z) {}
    constexpr operator uint3() const { return uint3{x, y, z}; }
};

static_assert(sizeof(float4) == 16 && alignof(float4) == 16);
// double4 is aligned only to 16 despite its 32 bytes, while double4_32a is the type aligned to its
// full size.
static_assert(sizeof(double4) == 32 && alignof(double4) == 16);
static_assert(sizeof(double4_32a) == 32 && alignof(double4_32a) == 32);
static_assert(sizeof(dim3) == 12);
