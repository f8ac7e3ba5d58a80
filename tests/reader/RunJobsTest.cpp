// Which job lines make one file: the extents of a file recorded in several
// pieces, as consecutive lines of one name whose ranges continue each other.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "reader/jobs/RunJobs.h"

namespace kelvar {
namespace {

constexpr int64_t Max = std::numeric_limits<int64_t>::max();

TEST(RunJobsTest, ALineContinuesTheOneBeforeWhereThatEndsInAWholeBlock) {
    const struct {
        JobLine previous, next;
        bool continues;
        const char* why;
    } cases[] = {
        {{1, 4096, 4096, "A;1"}, {1, 8192, 10, "A;1"}, true, "the next block"},
        {{1, 0, 0xFFFFF800, "A;1"}, {1, 0xFFFFF800, 300001, "A;1"}, true, "past 4 GiB"},
        {{1, 100, 2048, "A;1"}, {1, 4096, 10, "A;1"}, true, "rounded up to the block"},
        {{1, 4096, 4096, "A;1"}, {1, 8192, 0, "A;1"}, true, "an empty last extent"},
        {{1, 4096, 4096, "A;1"}, {1, 10240, 10, "A;1"}, false, "a gap"},
        {{1, 4096, 4096, "A;1"}, {1, 4096, 4096, "A;1"}, false, "the same range again"},
        {{1, 4096, 4000, "A;1"}, {1, 8192, 10, "A;1"}, false, "no whole number of blocks"},
        {{1, 4096, 0, "A;1"}, {1, 4096, 10, "A;1"}, false, "an empty first line"},
        {{1, 4096, 4096, "A;1"}, {1, 8192, 10, "B;1"}, false, "another name"},
        {{1, 4096, 4096, "A;1"}, {1, 8192, 10, "A;2"}, false, "another version"},
        {{1, 0, 2048, "orblis$.dat"}, {1, 2048, 10, "orblis$.dat"}, false, "the dump"},
        {{1, -2048, 2048, "A;1"}, {1, 0, 10, "A;1"}, false, "a negative start"},
        {{1, 0, 2048, "A;1"}, {1, 2048, -1, "A;1"}, false, "a negative count"},
        {{1, Max, Max / 2048 * 2048, "A;1"}, {1, 0, 10, "A;1"}, false, "an end past int64"},
    };
    for (const auto& c : cases) EXPECT_EQ(Continues(c.previous, c.next), c.continues) << c.why;
}

}  // namespace
}  // namespace kelvar
