#include "reader/images/CdEcc.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace kelvar {
namespace {

// The symbols are worked on eight at a time, a byte of a 64-bit word each:
// the 86 P vectors side by side along the rows, the 52 Q vectors gathered
// for each of the 43 columns that each of them crosses once.
constexpr size_t HeaderAt = 12;
constexpr size_t PAt = 2076;
constexpr size_t QAt = 2248;
constexpr size_t PVectors = 86;  // 43 columns in each of the two planes
constexpr size_t PRows = 24;
constexpr size_t QVectors = 52;  // 26 diagonals in each plane
constexpr size_t Columns = 43;
constexpr size_t Rows = 26;  // of P's data and P itself
constexpr size_t PLanes = (PVectors + 7) / 8;
constexpr size_t QLanes = (QVectors + 7) / 8;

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

// Each byte of the word times 2.
uint64_t Times2(uint64_t word) {
    const uint64_t high = word & 0x8080808080808080ULL;
    return ((word & 0x7F7F7F7F7F7F7F7FULL) << 1) ^ ((high >> 7) * 0x1D);
}

uint64_t Load(const unsigned char* at) {
    uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// For vectors side by side: weighted, the sum of each vector's symbols each
// times the power of 2 that its distance from the end gives (taken in by
// Horner's rule), and sum, their plain sum. A vector's two parity symbols
// make both sums zero with the parity weighted 2 and 1: the first is
// (2 weighted + sum) / 3, the second the first plus sum.
template <size_t Lanes>
struct Sums {
    std::array<uint64_t, Lanes> Weighted{};
    std::array<uint64_t, Lanes> Sum{};

    void Add(const unsigned char* symbols) {
        for (size_t lane = 0; lane < Lanes; ++lane) {
            const uint64_t word = Load(symbols + 8 * lane);
            Weighted[lane] = Times2(Weighted[lane] ^ word);
            Sum[lane] ^= word;
        }
    }

    void Write(size_t vectors, unsigned char* first, unsigned char* second) const {
        unsigned char weighted[8 * Lanes];
        unsigned char sum[8 * Lanes];
        std::memcpy(weighted, Weighted.data(), sizeof weighted);
        std::memcpy(sum, Sum.data(), sizeof sum);
        for (size_t i = 0; i < vectors; ++i) {
            first[i] = GF.Over3[GF.Times2[weighted[i]] ^ sum[i]];
            second[i] = static_cast<unsigned char>(first[i] ^ sum[i]);
        }
    }
};

}  // namespace

void WriteCdEcc(unsigned char* sector) {
    // What the parity covers, from the header to the end of P, with room for
    // the last row's word loads to read past it.
    unsigned char region[Rows * PVectors + 8];
    std::memcpy(region, sector + HeaderAt, Rows * PVectors);
    // A mode 2 form 1 sector's parity leaves its header out: it is taken as
    // zeros, so that the sector keeps its parity wherever it is written.
    if (sector[HeaderAt + 3] == 2) std::memset(region, 0, 4);
    std::memset(region + Rows * PVectors, 0, 8);

    Sums<PLanes> p;
    for (size_t row = 0; row < PRows; ++row) p.Add(region + row * PVectors);
    p.Write(PVectors, sector + PAt, sector + PAt + PVectors);
    // Q covers P, so it comes second.
    std::memcpy(region + PRows * PVectors, sector + PAt, 2 * PVectors);

    // Diagonal d crosses column k at row (k + d) mod 26: Q vector 2d + plane
    // takes the byte of that plane of the word there.
    Sums<QLanes> q;
    unsigned char crossed[8 * QLanes] = {};
    for (size_t column = 0; column < Columns; ++column) {
        for (size_t diagonal = 0; diagonal < Rows; ++diagonal) {
            const size_t row = (column + diagonal) % Rows;
            std::memcpy(crossed + 2 * diagonal, region + row * PVectors + 2 * column, 2);
        }
        q.Add(crossed);
    }
    q.Write(QVectors, sector + QAt, sector + QAt + QVectors);
}

}  // namespace kelvar
