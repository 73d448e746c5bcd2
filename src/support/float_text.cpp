// Floats as text (support/float_text.hpp).
//
// A finite double is c * 2^q with an integer c. Every real in its rounding
// interval, from halfway to the double below to halfway to the one above
// (the ends included where c is even, as a correctly rounded read breaks a
// tie to the even neighbour), reads back to it. Scaled by 10^-k, where 10^k
// is the largest power of ten not above the interval's width, the interval
// holds at least one integer and at most one multiple of ten. So the
// shortest decimal is that multiple of ten where there is one; else the
// integer s just below the scaled double or s + 1, whichever lies in the
// interval, the nearer where both do.
//
// The scaled ends and the scaled double are each one multiplication by a
// 126-bit approximation of 10^-k from above, kept to a whole part and a
// sticky bit that says whether anything is left behind the point. That
// approximation is close enough that the whole part is exact, and a product
// that is an exact integer shows no fraction, for every double: the
// comparisons below are those of the exact reals, with no wider arithmetic
// at run time.
#include "support/float_text.hpp"

#include <array>
#include <bit>
#include <cstring>

namespace tessam {

namespace {

using u128 = unsigned __int128;

// floor(q * log10(2)), floor(log10(3/4 * 2^q)) and floor(e * log2(10)), in
// integers: exact for every q from -1074 to 971 and every e of the table (held
// against exact rational arithmetic when written).
constexpr int floor_log10_pow2(int q) { return (q * 78913) >> 18; }
constexpr int floor_log10_three_quarters_pow2(int q) { return (q * 1262611 - 524031) >> 22; }
constexpr int floor_log2_pow10(int e) { return (e * 1741647) >> 19; }

// --- The powers of ten, computed when this file is compiled.
//
// For each e from -292 (the largest double's 10^-k) to 324 (the smallest
// subnormal's), g = floor(10^e * 2^(125 - floor(log2 10^e))) + 1: the
// leading 126 bits of 10^e, rounded up, so 2^125 < g < 2^126.

constexpr int least_power = -292, greatest_power = 324;

struct Power {
    std::uint64_t high, low;  // g = high * 2^64 + low
};

// An unsigned integer of 1280 bits, the least significant word first: room
// for 10^324 and for 2^1279, of which the table takes its quotients.
struct Wide {
    static constexpr int count = 40;
    std::uint32_t words[count] = {};

    constexpr void multiply(std::uint32_t by) {
        std::uint64_t carry = 0;
        for (std::uint32_t& word : words) {
            const std::uint64_t product = std::uint64_t{word} * by + carry;
            word = static_cast<std::uint32_t>(product);
            carry = product >> 32;
        }
    }
    constexpr void divide(std::uint32_t by) {  // rounding down
        std::uint64_t rest = 0;
        for (int i = count - 1; i >= 0; --i) {
            const std::uint64_t part = rest << 32 | words[i];
            words[i] = static_cast<std::uint32_t>(part / by);
            rest = part % by;
        }
    }
    // The 128 bits from bit `from` up.
    constexpr u128 bits_from(int from) const {
        const int word = from / 32, shift = from % 32;
        auto at = [&](int i) -> u128 { return i < count ? words[i] : 0; };
        u128 value = 0;
        for (int i = 3; i >= 0; --i) value = value << 32 | at(word + i);
        if (shift) value = value >> shift | at(word + 4) << (128 - shift);
        return value;
    }
};

constexpr Power power_of(u128 g) { return {static_cast<std::uint64_t>(g >> 64), static_cast<std::uint64_t>(g)}; }

constexpr std::array<Power, greatest_power - least_power + 1> powers = [] {
    std::array<Power, greatest_power - least_power + 1> made{};
    Wide ten_to_e;  // 10^e
    ten_to_e.words[0] = 1;
    for (int e = 0; e <= greatest_power; ++e) {
        const int bits = floor_log2_pow10(e);  // 2^bits <= 10^e < 2^(bits + 1)
        const u128 leading = bits >= 125 ? ten_to_e.bits_from(bits - 125) : ten_to_e.bits_from(0) << (125 - bits);
        made[e - least_power] = power_of(leading + 1);
        ten_to_e.multiply(10);
    }
    constexpr int numerator = Wide::count * 32 - 1;
    Wide quotient;  // floor(2^numerator / 10^-e)
    quotient.words[Wide::count - 1] = 1u << 31;
    for (int e = -1; e >= least_power; --e) {
        quotient.divide(10);
        // floor(2^(125 - bits) / 10^-e), the bits of the quotient from numerator - (125 - bits) up
        const int bits = floor_log2_pow10(e);
        made[e - least_power] = power_of(quotient.bits_from(numerator - 125 + bits) + 1);
    }
    return made;
}();

static_assert(powers[-least_power].high == std::uint64_t{1} << 61 && powers[-least_power].low == 1,
              "10^0 is 2^125, and one more");

// floor(g * scaled / 2^127), its last bit set where the product has a
// fraction of 2^-63 or more. g exceeds 10^e * 2^(125 - floor(log2 10^e)) by
// less than one, so a product of an exact integer gains less than that, and
// the exact product of a double's c and q that is no integer is farther than
// that from every integer.
inline std::uint64_t times_power(const Power& g, std::uint64_t scaled) {
    const u128 low = u128{g.low} * scaled;
    const u128 above_64 = u128{g.high} * scaled + (low >> 64);  // the product's bits from 64 up
    const auto whole = static_cast<std::uint64_t>(above_64 >> 63);
    const bool fraction = (static_cast<std::uint64_t>(above_64) & ~(std::uint64_t{1} << 63)) != 0;
    return whole | fraction;
}

// A double as digits times a power of ten: the fewest digits that read back
// to it and, of several so short, the nearest to it (of two as near, the one
// whose last digit is even), as repr gives them. The digits may end in
// zeros, which the text leaves out.
struct Decimal {
    std::uint64_t digits;  // from 1 to below 10^17
    int exponent;          // the magnitude is digits * 10^exponent
};

// The decimal of a finite double that is not zero, its sign bit clear.
Decimal shortest_decimal(std::uint64_t bits) {
    const auto biased = static_cast<int>(bits >> 52 & 0x7ff);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    std::uint64_t c = fraction;
    int q = -1074;
    if (biased) {
        c |= std::uint64_t{1} << 52;
        q = biased - 1075;
        // A whole number below 2^53 is its own digits.
        if (q <= 0 && q >= -52 && (c & ((std::uint64_t{1} << -q) - 1)) == 0) return {c >> -q, 0};
    }
    // The interval in quarters of 2^q: from 4c - 2 to 4c + 2, or from 4c - 1
    // where c is a power of two whose double below is nearer, by half.
    const std::uint64_t middle = c << 2, upper = middle + 2;
    std::uint64_t lower;
    int k;
    if (fraction || biased <= 1) {
        lower = middle - 2;
        k = floor_log10_pow2(q);
    } else {
        lower = middle - 1;
        k = floor_log10_three_quarters_pow2(q);
    }
    const int shift = q + floor_log2_pow10(-k) + 2;  // from 2 to 5: the scaled values stay below 2^60
    const Power& g = powers[-k - least_power];
    // Four times each, scaled by 10^-k.
    const std::uint64_t v = times_power(g, middle << shift), low = times_power(g, lower << shift),
                        high = times_power(g, upper << shift);
    const std::uint64_t open = c & 1;  // the ends are outside the interval
    auto inside = [&](std::uint64_t candidate) {
        return (low + open <= candidate << 2) & ((candidate << 2) + open <= high);
    };
    // The multiple of ten below or above where one is inside; else s or
    // s + 1, the one inside, or the nearer where both are (the even one
    // where the double is halfway). Chosen without branches: which it is
    // depends on the digits.
    const std::uint64_t s = v >> 2, halfway = 4 * s + 2;
    const std::uint64_t tens_below = s / 10 * 10, tens_above = tens_below + 10;
    const bool s_inside = inside(s);
    const bool above = inside(s + 1) & (!s_inside | (v > halfway) | ((v == halfway) & (s & 1)));
    std::uint64_t digits = s + above;
    digits = inside(tens_above) ? tens_above : digits;
    digits = inside(tens_below) ? tens_below : digits;
    return {digits, k};
}

// The eight digits of a value below 10^8 at `out`, each lane of a word split
// in two at once: the halves of four digits in 32 bits each, their pairs in
// 16 bits, their digits in bytes, the first digit in the first byte.
inline void eight_digits(char* out, std::uint32_t value) {
    std::uint64_t word = value / 10000 | std::uint64_t{value % 10000} << 32;
    std::uint64_t high = (word * 10486) >> 20 & 0x0000007f0000007f;  // each half / 100
    word = (word - high * 100) << 16 | high;
    high = (word * 103) >> 10 & 0x000f000f000f000f;  // each pair / 10
    word = ((word - high * 10) << 8 | high) | 0x3030303030303030;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &word, 8);
    } else {
        for (int i = 0; i < 8; ++i) out[i] = static_cast<char>(word >> (8 * i));
    }
}

constexpr std::array<std::uint64_t, 18> tens = [] {
    std::array<std::uint64_t, 18> made{};
    std::uint64_t ten = 1;
    for (std::uint64_t& each : made) {
        each = ten;
        ten *= 10;
    }
    return made;
}();

inline int digit_count(std::uint64_t value) {  // value >= 1
    // floor(log10) of the power of two of the value's bits: the count, or one less
    const int guess = (static_cast<int>(std::bit_width(value)) * 1233) >> 12;
    return guess + (value >= tens[guess]);
}

// How many of the eight digits at `at` are zeros at their end.
inline int zeros_at_end(const char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, 8);
    word ^= 0x3030303030303030;  // a zero byte for each '0'
    if constexpr (std::endian::native == std::endian::little) {
        const int width = (word != 0) * (64 - std::countl_zero(word | 1));  // std::bit_width, with no branch
        return (64 - width) / 8;
    }
    return std::countr_zero(word) / 8;
}

}  // namespace

// The copies below are of fixed sizes, up to past the text's end, so they
// compile to a few moves; float_repr_room covers the farthest.
char* write_float_repr(char* out, double x) {
    std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    *out = '-';
    out += bits >> 63;
    bits &= ~(std::uint64_t{1} << 63);
    if (!bits) {
        std::memcpy(out, "0.0", 3);
        return out + 3;
    }
    const Decimal decimal = shortest_decimal(bits);
    // All seventeen places, leading zeros too: the number's own places are
    // the last `length`, of which the last `zeros` are zeros, left out.
    char places[40];
    const std::uint64_t above_eight = decimal.digits / 100000000, above_sixteen = decimal.digits / 10000000000000000;
    places[0] = static_cast<char>('0' + above_sixteen);
    eight_digits(places + 1, static_cast<std::uint32_t>(above_eight - above_sixteen * 100000000));
    eight_digits(places + 9, static_cast<std::uint32_t>(decimal.digits % 100000000));
    std::memset(places + 17, 0, sizeof places - 17);
    const int length = digit_count(decimal.digits);
    int zeros = zeros_at_end(places + 9);
    if (zeros == 8) zeros += zeros_at_end(places + 1);  // all sixteen only where the first place is not
    const int n = length - zeros;
    const char* digits = places + 17 - length;
    const int point = length + decimal.exponent;  // x is 0.digits * 10^point
    if (point > 16 || point < -3) {
        // d.ddde+XX, or de+XX for one digit; the exponent has two digits at least
        out[0] = digits[0];
        out[1] = '.';
        std::memcpy(out + 2, digits + 1, 16);
        out += n > 1 ? n + 1 : 1;
        int exponent = point - 1;
        *out++ = 'e';
        *out++ = exponent < 0 ? '-' : '+';
        if (exponent < 0) exponent = -exponent;
        if (exponent >= 100) {
            *out++ = static_cast<char>('0' + exponent / 100);
            exponent %= 100;
        }
        out[0] = static_cast<char>('0' + exponent / 10);
        out[1] = static_cast<char>('0' + exponent % 10);
        return out + 2;
    }
    if (point <= 0) {  // 0.000ddd
        std::memcpy(out, "0.000", 5);
        out += 2 - point;
        std::memcpy(out, digits, 17);
        return out + n;
    }
    if (point >= n) {  // ddd000.0
        std::memcpy(out, digits, 16);
        std::memset(out + n, '0', 16);
        out += point;
        std::memcpy(out, ".0", 2);
        return out + 2;
    }
    std::memcpy(out, digits, 16);  // ddd.ddd
    out[point] = '.';
    std::memcpy(out + point + 1, digits + point, 16);
    return out + n + 1;
}

}  // namespace tessam
