#include "reader/images/CdEcc.h"

#include <array>
#include <cstdint>

namespace kelvar {
namespace {

constexpr size_t HeaderAt = 12;
constexpr size_t PAt = 2076;
constexpr size_t QAt = 2248;
constexpr size_t PVectors = 86;  // 43 columns in each of the two planes
constexpr size_t PLength = 24;
constexpr size_t QVectors = 52;  // 26 diagonals in each plane
constexpr size_t QLength = 43;
constexpr size_t Words = 1118;  // the rows of P and Q's data: 26 of 43 words

// Multiplication by the primitive element 2 of GF(2^8) with the field
// polynomial x^8 + x^4 + x^3 + x^2 + 1, and division by 3 (2 + 1).
struct Field {
    std::array<uint8_t, 256> Times2{};
    std::array<uint8_t, 256> Over3{};
};

constexpr Field MakeField() {
    Field field;
    for (unsigned x = 0; x < 256; ++x) {
        const unsigned doubled = ((x << 1) ^ ((x & 0x80) != 0 ? 0x11D : 0)) & 0xFF;
        field.Times2[x] = static_cast<uint8_t>(doubled);
        field.Over3[doubled ^ x] = static_cast<uint8_t>(x);
    }
    return field;
}

constexpr Field GF = MakeField();

// Where the k-th symbol of each Q vector lies, from the header on.
constexpr std::array<std::array<uint16_t, QLength>, QVectors> MakeQOffsets() {
    std::array<std::array<uint16_t, QLength>, QVectors> offsets{};
    for (size_t vector = 0; vector < QVectors; ++vector) {
        const size_t diagonal = vector / 2;
        for (size_t k = 0; k < QLength; ++k) {
            const size_t word = (44 * k + 43 * diagonal) % Words;
            offsets[vector][k] = static_cast<uint16_t>(2 * word + vector % 2);
        }
    }
    return offsets;
}

constexpr auto QOffsets = MakeQOffsets();

// The two parity symbols of a vector: with a the sum of its symbols each
// weighted by the power of 2 that its distance from the end gives and s
// their plain sum, the first is (2a + s) / 3 and the second the first plus s.
struct Parity {
    uint8_t First = 0;
    uint8_t Second = 0;
};

Parity ParityOf(uint8_t weighted, uint8_t sum) {
    const uint8_t first = GF.Over3[GF.Times2[weighted] ^ sum];
    return {first, static_cast<uint8_t>(first ^ sum)};
}

Parity PParity(const unsigned char* region, size_t vector) {
    uint8_t weighted = 0;
    uint8_t sum = 0;
    for (size_t row = 0; row < PLength; ++row) {
        const uint8_t symbol = region[vector + PVectors * row];
        weighted = GF.Times2[weighted ^ symbol];
        sum ^= symbol;
    }
    return ParityOf(weighted, sum);
}

Parity QParity(const unsigned char* region, size_t vector) {
    uint8_t weighted = 0;
    uint8_t sum = 0;
    for (const uint16_t at : QOffsets[vector]) {
        const uint8_t symbol = region[at];
        weighted = GF.Times2[weighted ^ symbol];
        sum ^= symbol;
    }
    return ParityOf(weighted, sum);
}

}  // namespace

void WriteCdEcc(unsigned char* sector) {
    const unsigned char* region = sector + HeaderAt;
    for (size_t vector = 0; vector < PVectors; ++vector) {
        const Parity parity = PParity(region, vector);
        sector[PAt + vector] = parity.First;
        sector[PAt + PVectors + vector] = parity.Second;
    }
    // Q covers P, so it comes second.
    for (size_t vector = 0; vector < QVectors; ++vector) {
        const Parity parity = QParity(region, vector);
        sector[QAt + vector] = parity.First;
        sector[QAt + QVectors + vector] = parity.Second;
    }
}

bool CdEccHolds(const unsigned char* sector) {
    const unsigned char* region = sector + HeaderAt;
    for (size_t vector = 0; vector < PVectors; ++vector) {
        const Parity parity = PParity(region, vector);
        if (sector[PAt + vector] != parity.First ||
            sector[PAt + PVectors + vector] != parity.Second) {
            return false;
        }
    }
    for (size_t vector = 0; vector < QVectors; ++vector) {
        const Parity parity = QParity(region, vector);
        if (sector[QAt + vector] != parity.First ||
            sector[QAt + QVectors + vector] != parity.Second) {
            return false;
        }
    }
    return true;
}

}  // namespace kelvar
