// A directory whose record says it is 0xFFFFFFFF bytes long, on a sparse image
// of 256 MiB that holds every byte of it up to the image's end: each visit asks
// the reader for the 4096 blocks that the table's 4096 rows can fill, never
// for the whole of it, and the directory's records show as for any other.

#include <gtest/gtest.h>

#include "tests/e2e/FaultChecks.h"
#include "tests/e2e/OrblisRun.h"
#include "tests/fixtures/IsoBuilder.h"

namespace orblis::testing {
namespace {

namespace fs = std::filesystem;

TEST_F(OrblisRun, AHugeDirectoryRecordIsReadOnlyAsFarAsTheTableGoes) {
    constexpr uint32_t Huge = 30;
    ImageBuilder builder;
    builder.VolumeIdentifier("HUGE_DIR").Root(20, IsoBlock);
    builder.Directory(20, DirectoryBuilder()
                              .Add(SelfRecord(20, IsoBlock))
                              .Add(ParentRecord(20, IsoBlock))
                              .Add(DirectoryRecord("HUGE", Huge, 0xFFFFFFFF)));
    builder.Directory(Huge, DirectoryBuilder()
                                .Add(SelfRecord(Huge, 0xFFFFFFFF))
                                .Add(ParentRecord(20, IsoBlock))
                                .Add(Record("IN.TXT;1", Huge + 1, 5)));
    builder.Block(Huge + 1, "hello");
    builder.WriteTo(image.string());
    fs::resize_file(image, 256u << 20);

    auto session = StartOrblis();
    ASSERT_TRUE(WaitForBrowsingScreen(*session)) << session->Dump();
    for (int visit = 0; visit < 3; ++visit) {
        SCOPED_TRACE("visit " + std::to_string(visit + 1));
        session->SendKey(Key::Down);
        session->SendKey(Key::Down);
        session->SendKeys(keys::Enter);
        ASSERT_TRUE(WaitForPath(*session, ":\\HUGE\\")) << session->Dump();
        EXPECT_NE(session->Row(9).find("IN.TXT;1"), std::string::npos) << session->Dump();
        EXPECT_EQ(MessageShown(*session), "") << "the range lies on the disc";
        EXPECT_EQ(ReadFile(work / JobFile), " 1   61440   8388608  orblis$.dat\r\n");
        EXPECT_EQ(fs::file_size(work / DumpFile), 8u << 20);
        session->SendKeys(keys::Backspace);
        ASSERT_TRUE(WaitForPath(*session, ":\\")) << session->Dump();
    }
    session->SendKeys("q");
    EXPECT_TRUE(EndedWithBanner(*session, "終了しました。"));
}

}  // namespace
}  // namespace orblis::testing
