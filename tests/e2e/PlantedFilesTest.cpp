// The real orblis and kelvar in a working directory where someone has put a
// link, a hard link, a FIFO, a directory or a device under the name of one of
// the work files. Nothing outside the directory is written and no run waits:
// the job file and the dump are written anew over the thing (a directory
// excepted, which ends the run with its reason); the list is refused, and the
// run ends with a line that names it and what it is, taking its own work
// files with it. Names planted where the job file is written before it takes
// its name are passed over, however many there are.

#include <gtest/gtest.h>

#include "tests/e2e/FaultChecks.h"
#include "tests/e2e/OrblisRun.h"
#include "tests/fixtures/HostileImages.h"
#include "tests/fixtures/PlantedFiles.h"
#include "tests/fixtures/TestNames.h"

namespace orblis::testing {
namespace {

namespace fs = std::filesystem;

struct PlantedCase {
    const char* Name;  // the work file
    PlantedKind Kind;
};

void PrintTo(const PlantedCase& c, std::ostream* out) { *out << c.Name << " as " << c.Kind.Label; }

std::vector<PlantedCase> Cases() {
    std::vector<PlantedCase> cases;
    for (const char* name : {JobFile, DumpFile, ListFile}) {
        for (const PlantedKind& kind : PlantedKinds()) cases.push_back({name, kind});
    }
    return cases;
}

class PlantedFilesTest : public OrblisRun, public ::testing::WithParamInterface<PlantedCase> {};

TEST_P(PlantedFilesTest, NeverLeadTheRunOutsideOrMakeItWait) {
    const PlantedCase& c = GetParam();
    const fs::path outside = dir.MakeDir("outside");
    WriteUserFile(outside);
    WriteFaultImage(image, 4096);
    if (!c.Kind.Plant(work / c.Name, outside)) GTEST_SKIP() << "cannot make " << c.Kind.Label;
    const fs::file_type planted = fs::symlink_status(work / c.Name).type();
    const bool directory = planted == fs::file_type::directory;
    const bool list = c.Name == std::string(ListFile);

    auto session = StartOrblis();
    std::string refusal;
    if (list) {
        ASSERT_TRUE(WaitForBrowsingScreen(*session)) << session->Dump();
        // BIG.BIN, on page row 4, into the list.
        for (int i = 1; i < 4; ++i) session->SendKey(Key::Down);
        session->SendKeys("O");
        refusal = "orblis: cannot write kelvar.lst: " + c.Kind.Refusal;
    } else if (directory) {
        refusal = c.Name == std::string(JobFile)
                      ? "orblis: cannot create orblis$.tmp: Is a directory"
                      : "orblis: cannot read orblis$.dat: a directory, not a regular file";
    }

    if (refusal.empty()) {
        // The reader wrote the dump over the thing, or orblis the job file.
        ASSERT_TRUE(WaitForBrowsingScreen(*session)) << session->Dump();
        session->SendKeys("q");
        EXPECT_TRUE(EndedWithBanner(*session, "終了しました。"));
        EXPECT_TRUE(fs::is_empty(work)) << Listing(EntriesOf(work));
    } else {
        EXPECT_EQ(session->WaitExit(), 1) << session->Dump();
        EXPECT_FALSE(session->AlternateScreen());
        EXPECT_TRUE(ScreenRowsAre(*session, {refusal, ""}));
        EXPECT_EQ(fs::symlink_status(work / c.Name).type(), planted) << "left as it was";
        // The run's own work files went with it.
        std::vector<std::string> left;
        for (const auto& [name, content] : EntriesOf(work)) left.push_back(name);
        EXPECT_EQ(left, std::vector<std::string>{c.Name}) << Listing(EntriesOf(work));
    }
    EXPECT_TRUE(OutsideUntouched(outside));
}

INSTANTIATE_TEST_SUITE_P(WorkFiles, PlantedFilesTest, ::testing::ValuesIn(Cases()), PrintedName());

using PlantedNamesTest = OrblisRun;

// Two thousand files named as the hidden job files of the process that is
// about to become orblis (".orblis-PID-0" to ".orblis-PID-1999", made by a
// shell that then runs orblis in its own place): the run goes on as ever, and
// leaves them as they were.
TEST_F(PlantedNamesTest, HiddenNamesPlantedForTheJobFileNeverBlockTheRun) {
    constexpr int Planted = 2000;
    WriteFaultImage(image, 4096);
    SessionOptions options;
    options.Argv = {"/bin/sh",
                    "-c",
                    "i=0; while [ $i -lt " + std::to_string(Planted) +
                        " ]; do printf planted > \".orblis-$$-$i\" || exit 99; i=$((i + 1)); "
                        "done; exec \"$@\"",
                    "sh",
                    ORBLIS_BINARY,
                    image.string()};
    options.WorkingDirectory = work;
    options.Environment["SHELL"] = "/bin/sh";
    options.Unset = {"KELVAR_DISC"};
    ScreenSession session(options);
    ASSERT_TRUE(WaitForBrowsingScreen(session)) << session.Dump();
    session.SendKeys("q");
    EXPECT_TRUE(EndedWithBanner(session, "終了しました。"));

    const std::map<std::string, std::string> left = EntriesOf(work);
    EXPECT_EQ(left.size(), size_t(Planted)) << Listing(left);
    for (const auto& [name, content] : left) {
        EXPECT_TRUE(name.starts_with(".orblis-")) << name;
        EXPECT_EQ(content, "planted") << name;
    }
}

}  // namespace
}  // namespace orblis::testing
