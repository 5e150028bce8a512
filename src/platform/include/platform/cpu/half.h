#pragma once
// IEEE binary16 storage type and its conversions: round to nearest even,
// overflow to infinity, NaN to the canonical 0x7FFF.

#include <bit>
#include <cstdint>

namespace platform::cpu {

// Rounds a binary32 or binary64 value (sign, biased exponent, mantissa of
// MantBits bits) to binary16.
template <int MantBits, int Bias, class Bits>
constexpr unsigned short to_half_bits(Bits bits)
{
    constexpr int total = static_cast<int>(sizeof(Bits) * 8);
    constexpr Bits exp_mask = (Bits(1) << (total - 1 - MantBits)) - 1;
    const unsigned int sign = static_cast<unsigned int>(bits >> (total - 16)) & 0x8000u;
    const int exp = static_cast<int>((bits >> MantBits) & exp_mask);
    const Bits mant = bits & ((Bits(1) << MantBits) - 1);
    if (exp == static_cast<int>(exp_mask)) {
        return static_cast<unsigned short>(mant ? 0x7fffu : (sign | 0x7c00u));
    }
    // value = full * 2^(unbiased - MantBits)
    const Bits full = exp == 0 ? mant : (mant | (Bits(1) << MantBits));
    const int unbiased = (exp == 0 ? 1 : exp) - Bias;
    const int e = unbiased + 15;  // binary16 biased exponent
    if (e >= 31) return static_cast<unsigned short>(sign | 0x7c00u);
    // Keep 11 significant bits for a normal result, fewer for a subnormal one.
    const int shift = (MantBits - 10) + (e < 1 ? 1 - e : 0);
    if (full == 0 || shift > MantBits + 1) return static_cast<unsigned short>(sign);
    const Bits q = full >> shift;
    const Bits rem = full & ((Bits(1) << shift) - 1);
    const Bits halfway = Bits(1) << (shift - 1);
    // The leading bit of a normal q adds one to the exponent field, hence e - 1.
    unsigned int h = (e < 1 ? 0u : static_cast<unsigned int>(e - 1) << 10) + static_cast<unsigned int>(q);
    if (rem > halfway || (rem == halfway && (h & 1u))) h += 1;  // a carry may reach infinity
    return static_cast<unsigned short>(sign | h);
}

constexpr float half_bits_to_float(unsigned short h)
{
    const std::uint32_t sign = static_cast<std::uint32_t>(h & 0x8000u) << 16;
    const std::uint32_t exp = (h >> 10) & 0x1fu;
    std::uint32_t mant = h & 0x3ffu;
    if (exp == 0x1f) return std::bit_cast<float>(sign | 0x7f800000u | (mant << 13));
    if (exp == 0) {
        if (mant == 0) return std::bit_cast<float>(sign);
        int e = -1;
        do { mant <<= 1; ++e; } while ((mant & 0x400u) == 0);
        return std::bit_cast<float>(sign | (static_cast<std::uint32_t>(112 - e) << 23) | ((mant & 0x3ffu) << 13));
    }
    return std::bit_cast<float>(sign | ((exp + 112) << 23) | (mant << 13));
}

}  // namespace platform::cpu

struct __half {
    unsigned short __x;
    __half() = default;
    __half(float f) : __x(platform::cpu::to_half_bits<23, 127>(std::bit_cast<std::uint32_t>(f))) {}
    __half(double d) : __x(platform::cpu::to_half_bits<52, 1023>(std::bit_cast<std::uint64_t>(d))) {}
    operator float() const { return platform::cpu::half_bits_to_float(__x); }
};

inline __half __ushort_as_half(unsigned short v) { __half h; h.__x = v; return h; }
inline unsigned short __half_as_ushort(__half h) { return h.__x; }
inline __half __short_as_half(short v) { return __ushort_as_half(static_cast<unsigned short>(v)); }
inline short __half_as_short(__half h) { return static_cast<short>(h.__x); }
inline __half __float2half_rn(float f) { return __half(f); }
inline __half __float2half(float f) { return __half(f); }
inline __half __double2half(double d) { return __half(d); }
inline float __half2float(__half h) { return static_cast<float>(h); }
