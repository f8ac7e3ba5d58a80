// rawbin ISO BIN: writes the 2048-byte blocks of ISO as the raw mode 1
// sectors a BIN/CUE image keeps them in (sync pattern, the BCD address from
// 00:02:00 on, mode 1, the data, a zero EDC and the P and Q parity computed
// as a drive's sectors hold it), for the CHD benchmark: chdman leaves out the
// parity it finds right, and the reader computes it again.

#include <cstdio>
#include <vector>

#include "reader/images/CdEcc.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: rawbin ISO BIN\n", stderr);
        return 2;
    }
    std::FILE* in = std::fopen(argv[1], "rb");
    std::FILE* out = std::fopen(argv[2], "wb");
    if (in == nullptr || out == nullptr) {
        std::perror("rawbin");
        return 1;
    }
    const auto bcd = [](unsigned value) {
        return static_cast<unsigned char>(value / 10 << 4 | value % 10);
    };
    std::vector<unsigned char> block(2048);
    std::vector<unsigned char> sector(kelvar::RawSectorBytes);
    for (unsigned lba = 0; std::fread(block.data(), 1, block.size(), in) == block.size(); ++lba) {
        std::fill(sector.begin(), sector.end(), 0);
        std::fill(sector.begin() + 1, sector.begin() + 11, 0xFF);
        const unsigned address = lba + 150;
        sector[12] = bcd(address / 4500);
        sector[13] = bcd(address / 75 % 60);
        sector[14] = bcd(address % 75);
        sector[15] = 1;
        std::copy(block.begin(), block.end(), sector.begin() + 16);
        kelvar::WriteCdEcc(sector.data());
        std::fwrite(sector.data(), 1, sector.size(), out);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
