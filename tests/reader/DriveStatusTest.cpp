// What the reader makes of a drive's answers, over a fake drive that answers
// the questions of Linux's CD-ROM driver as scripted: the refusals, the wait
// while the drive is not ready, the session whose volume descriptors are read,
// and the size of the pieces a drive is read in.

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "reader/disc/VolumeDescriptors.h"
#include "reader/images/DrivePieces.h"
#include "reader/images/DriveStatus.h"
#include "tests/reader/MemoryDisc.h"

namespace kelvar {
namespace {

using namespace std::chrono_literals;
using testing::MemoryDisc;

// Answers State() from a script (its last answer again once it runs out).
class FakeDrive : public DriveQuestions {
public:
    std::deque<std::optional<DriveState>> states;
    DiscContent content = DiscContent::Data;
    std::optional<LastSession> session;
    int stateQuestions = 0;
    int contentQuestions = 0;

    std::optional<DriveState> State() override {
        ++stateQuestions;
        const auto answer = states.front();
        if (states.size() > 1) states.pop_front();
        return answer;
    }
    DiscContent Content() override {
        ++contentQuestions;
        return content;
    }
    std::optional<LastSession> Session() override { return session; }
};

struct Slept {
    std::chrono::milliseconds total{0};
    int times = 0;
    DriveSleep Sleep() {
        return [this](std::chrono::milliseconds pause) {
            total += pause;
            ++times;
        };
    }
};

TEST(DriveStatus, NoCdromDriveIsReadAsAnyDevice) {
    FakeDrive drive;
    drive.states = {std::nullopt};
    Slept slept;
    const DriveVerdict verdict = AskDrive(drive, slept.Sleep());
    EXPECT_FALSE(verdict.IsDrive);
    EXPECT_FALSE(verdict.Refusal);
    EXPECT_EQ(drive.contentQuestions, 0);
}

TEST(DriveStatus, EachStateRefusesOrReads) {
    struct Case {
        const char* name;
        DriveState state;
        DiscContent content;
        std::optional<std::string> refusal;
    };
    const std::vector<Case> cases = {
        {"no disc", DriveState::NoDisc, DiscContent::Data, "no disc in the drive"},
        {"tray open", DriveState::TrayOpen, DiscContent::Data, "the drive's tray is open"},
        {"audio CD", DriveState::DiscOk, DiscContent::Audio, "an audio CD: no data track"},
        {"data disc", DriveState::DiscOk, DiscContent::Data, std::nullopt},
        {"CD-Extra", DriveState::DiscOk, DiscContent::Mixed, std::nullopt},
        // A drive that cannot tell is read: the read says what is wrong.
        {"drive cannot tell", DriveState::NoInfo, DiscContent::NoInfo, std::nullopt},
        // The disc went between the two questions.
        {"taken out meanwhile", DriveState::DiscOk, DiscContent::NoDisc, "no disc in the drive"},
        {"tray opened meanwhile", DriveState::DiscOk, DiscContent::TrayOpen,
         "the drive's tray is open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDrive drive;
        drive.states = {c.state};
        drive.content = c.content;
        Slept slept;
        const DriveVerdict verdict = AskDrive(drive, slept.Sleep());
        EXPECT_TRUE(verdict.IsDrive);
        EXPECT_EQ(verdict.Refusal, c.refusal);
        EXPECT_EQ(slept.times, 0);
    }
}

TEST(DriveStatus, WaitsWhileNotReadyThenReads) {
    FakeDrive drive;
    drive.states = {DriveState::NotReady, DriveState::NotReady, DriveState::NotReady,
                    DriveState::DiscOk};
    Slept slept;
    const DriveVerdict verdict = AskDrive(drive, slept.Sleep());
    EXPECT_FALSE(verdict.Refusal);
    EXPECT_EQ(slept.times, 3);
    EXPECT_EQ(slept.total, 3 * ReadyInterval);
    EXPECT_EQ(drive.stateQuestions, 4);
}

TEST(DriveStatus, SpinUpThatFindsNoDiscSaysSo) {
    FakeDrive drive;
    drive.states = {DriveState::NotReady, DriveState::NoDisc};
    Slept slept;
    EXPECT_EQ(AskDrive(drive, slept.Sleep()).Refusal, "no disc in the drive");
    EXPECT_EQ(slept.times, 1);
}

TEST(DriveStatus, WaitIsBounded) {
    FakeDrive drive;
    drive.states = {DriveState::NotReady};
    Slept slept;
    EXPECT_EQ(AskDrive(drive, slept.Sleep()).Refusal, "the drive is not ready after 30 s");
    EXPECT_EQ(slept.total, std::chrono::milliseconds(ReadyLimit));
    EXPECT_EQ(drive.contentQuestions, 0);
}

TEST(DriveStatus, SessionWhoseDescriptorsAreRead) {
    struct Case {
        const char* name;
        std::optional<LastSession> answer;
        uint64_t start;
    };
    const std::vector<Case> cases = {
        {"one session", LastSession{0, false}, 0},
        {"a later session", LastSession{12345, true}, 12345},
        // The kernel's file system takes the address only when the answer
        // says it holds one.
        {"an address not given as one", LastSession{12345, false}, 0},
        {"a drive that cannot say", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDrive drive;
        drive.states = {DriveState::DiscOk};
        drive.session = c.answer;
        Slept slept;
        EXPECT_EQ(AskDrive(drive, slept.Sleep()).SessionStart, c.start);
    }
}

// A disc of two sessions: the first session's descriptors at block 16, the
// second's (a primary, a supplementary and the terminator) at 16 blocks after
// its start at block 100, the tree of either anywhere.
std::string TwoSessionDisc() {
    std::string bytes(200 * 2048, '\0');
    const auto descriptor = [&](uint64_t block, char type, char mark) {
        std::string& b = bytes;
        b[block * 2048] = type;
        b.replace(block * 2048 + 1, 5, "CD001");
        b[block * 2048 + 6] = 1;
        b[block * 2048 + 40] = mark;
    };
    descriptor(16, 1, 'A');
    descriptor(17, static_cast<char>(255), 'A');
    descriptor(116, 1, 'B');
    descriptor(117, 2, 'B');
    descriptor(118, static_cast<char>(255), 'B');
    for (uint64_t block = 0; block < 200; ++block) {
        if (bytes[block * 2048 + 1] != 'C') bytes[block * 2048 + 8] = static_cast<char>(block);
    }
    return bytes;
}

TEST(DriveStatus, LastSessionServesItsDescriptorsAtBlock16) {
    const std::string bytes = TwoSessionDisc();
    auto disc = FromLastSession(std::make_unique<MemoryDisc>(bytes), 100);
    ASSERT_EQ(disc->Size(), bytes.size());
    std::string read(200 * 2048, '\0');
    // One read across every boundary, block by block as a copy would not.
    ASSERT_EQ(disc->Read(0, read.data(), read.size()), read.size());
    for (uint64_t block = 0; block < 200; ++block) {
        SCOPED_TRACE(block);
        const uint64_t from = block >= 16 && block < 19 ? block + 100 : block;
        EXPECT_EQ(read.compare(block * 2048, 2048, bytes, from * 2048, 2048), 0);
    }
    // Past the terminator the disc's own blocks, as 19 is here.
    std::string one(2048, '\0');
    ASSERT_EQ(disc->Read(19 * 2048, one.data(), one.size()), 2048u);
    EXPECT_EQ(one, bytes.substr(19 * 2048, 2048));
    EXPECT_FALSE(WhyNoIsoVolume(*disc));
}

TEST(DriveStatus, FirstSessionAloneIsTheDiscItself) {
    const std::string bytes = TwoSessionDisc();
    auto memory = std::make_unique<MemoryDisc>(bytes);
    Disc* raw = memory.get();
    EXPECT_EQ(FromLastSession(std::move(memory), 0).get(), raw);
}

TEST(DrivePieces, AOneXDriveIsReadInPiecesOfAFifthOfASecond) {
    // 150 KiB/s: a piece of 32 KiB takes 0.21 s, and the reads never grow.
    DrivePieces pieces;
    for (int i = 0; i < 100; ++i) {
        const uint64_t bytes = pieces.Next();
        EXPECT_LE(bytes, DrivePieces::Smallest);
        pieces.Took(bytes, std::chrono::nanoseconds(bytes * 1'000'000'000 / 153600));
    }
}

TEST(DrivePieces, AFastDriveGrowsThePiecesToTheLargest) {
    DrivePieces pieces;
    int reads = 0;
    while (pieces.Next() < DrivePieces::Largest && reads < 100) {
        pieces.Took(pieces.Next(), 1ms);
        ++reads;
    }
    EXPECT_EQ(pieces.Next(), DrivePieces::Largest);
    EXPECT_EQ(reads, 12);  // 32 KiB, 128 KiB, 512 KiB: four reads of each
}

TEST(DrivePieces, ASlowReadShrinksThePiecesToAFifthOfASecond) {
    DrivePieces pieces;
    while (pieces.Next() < DrivePieces::Largest) pieces.Took(pieces.Next(), 1ms);
    // The drive slowed to 1 MiB in 1.6 s (a scratched stretch, a spin-down).
    pieces.Took(DrivePieces::Largest, 1600ms);
    EXPECT_EQ(pieces.Next(), 131072u);
    // Never below the smallest, whatever a read took.
    pieces.Took(pieces.Next(), 60s);
    EXPECT_EQ(pieces.Next(), DrivePieces::Smallest);
}

TEST(DrivePieces, ShortOrInBetweenReadsLeaveThePiece) {
    DrivePieces pieces;
    for (int i = 0; i < 10; ++i) pieces.Took(2048, 1ms);  // single sectors of a retry
    EXPECT_EQ(pieces.Next(), DrivePieces::Smallest);
    for (int i = 0; i < 10; ++i) {
        pieces.Took(pieces.Next(), 1ms);
        pieces.Took(pieces.Next(), 100ms);  // a fast read between slower ones
    }
    EXPECT_EQ(pieces.Next(), DrivePieces::Smallest);
}

}  // namespace
}  // namespace kelvar
