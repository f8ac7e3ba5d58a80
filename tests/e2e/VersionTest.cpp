// Both programs answer --version with the one version of the project.

#include <gtest/gtest.h>

#include "tests/fixtures/TempDir.h"

namespace orblis::testing {
namespace {

TEST(Version, BothProgramsPrintTheProjectVersion) {
    const RunResult orblis = RunProgram({ORBLIS_BINARY, "--version"});
    EXPECT_EQ(orblis.Status, 0);
    EXPECT_EQ(orblis.Out, "orblis " ORBLIS_VERSION "\n");
    const RunResult kelvar = RunProgram({KELVAR_BINARY, "--version"});
    EXPECT_EQ(kelvar.Status, 0);
    EXPECT_EQ(kelvar.Out, "kelvar " ORBLIS_VERSION "\n");
}

}  // namespace
}  // namespace orblis::testing
