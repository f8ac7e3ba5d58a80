// KELVAR_RATE and the pace it sets: which texts are rates, how long a read
// waits for its turn, and the steps a rate-limited copy moves in.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "reader/edge/Pace.h"

namespace kelvar {
namespace {

using namespace std::chrono_literals;

TEST(Pace, RatesAreWholeBytesASecondWithAnOptionalKOrM) {
    const struct {
        const char* text;
        std::optional<uint64_t> rate;
    } cases[] = {
        {"153600", 153600},
        {"600K", 600 * 1024},
        {"600k", 600 * 1024},
        {"2M", 2 * 1024 * 1024},
        {"1m", 1024 * 1024},
        {"1", 1},
        {"999999999999K", 999999999999ull * 1024},
        {"", std::nullopt},
        {"0", std::nullopt},
        {"0K", std::nullopt},
        {"K", std::nullopt},
        {"1.5M", std::nullopt},
        {"-600K", std::nullopt},
        {" 600K", std::nullopt},
        {"600 K", std::nullopt},
        {"600KB", std::nullopt},
        {"600G", std::nullopt},
        {"fast", std::nullopt},
        {"1000000000000", std::nullopt},  // more than a machine reads
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseRate(c.text), c.rate) << '"' << c.text << '"';
    }
}

TEST(Pace, AReadWaitsForTheTimeItsBytesTakeAtTheRate) {
    const struct {
        uint64_t rate, done, bytes;
        std::chrono::nanoseconds elapsed, wait;
    } cases[] = {
        {1000, 0, 500, 0ns, 500ms},      // the first read of half a second's bytes
        {1000, 500, 500, 400ms, 600ms},  // on time for the first, not yet for the second
        {1000, 500, 500, 1200ms, 0ns},   // behind: no wait
        {1000, 0, 0, 0ns, 0ns},          // nothing to read
        {614400, 0, 76800, 0ns, 125ms},  // a 4x drive, an eighth of a second
        // A wait longer than the clock can count waits as long as it can.
        {1, 0, uint64_t{1} << 40, 0ns, std::chrono::nanoseconds::max()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RateDelay(c.rate, c.done, c.bytes, c.elapsed).count() / 1000,
                  c.wait.count() / 1000)
            << c.rate << " " << c.done << " " << c.bytes;
    }
}

TEST(Pace, StepsAreAnEighthOfASecondInWholeSectorsAtLeastOne) {
    const struct {
        std::optional<uint64_t> rate;
        uint64_t wanted, step;
    } cases[] = {
        {std::nullopt, 1 << 20, 1 << 20},  // no rate: as the copy asks
        {614400, 1 << 20, 37 * 2048},      // 600K: 37.5 sectors
        {1 << 20, 1 << 20, 128 * 1024},
        {1 << 20, 5000, 5000},       // less than a step is asked
        {100, 1 << 20, 2048},        // slower than a sector in an eighth
        {1000000, 1 << 20, 124928},  // rounded down to sectors
    };
    for (const auto& c : cases) {
        const Pace pace(c.rate, nullptr);
        EXPECT_EQ(pace.Step(c.wanted), c.step) << c.rate.value_or(0) << " " << c.wanted;
    }
}

}  // namespace
}  // namespace kelvar
