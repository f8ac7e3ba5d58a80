/*
 * Turns a drive's answers into a verdict, either a refusal with its reason or the start of the
 * session to read, and lets a disc be read through that session's volume descriptors. AskDrive
 * waits out a drive that is not ready, then asks for the content and last for the session.
 * FromLastSession takes a start block and wraps the disc so that reads of the descriptor blocks
 * are redirected, while all other blocks keep their addresses.
 */
#include "reader/images/DriveStatus.h"

#include <algorithm>

#include "reader/disc/VolumeDescriptors.h"

namespace kelvar {
namespace {

constexpr uint64_t BlockBytes = 2048;
constexpr uint64_t LeastDescriptorBlocks = 3;

constexpr char NoDiscText[] = "no disc in the drive";
constexpr char TrayOpenText[] = "the drive's tray is open";

DriveVerdict Refused(std::string reason) {
    DriveVerdict verdict;
    verdict.IsDrive = true;
    verdict.Refusal = std::move(reason);
    return verdict;
}

class SessionDisc final : public Disc {
public:
    SessionDisc(std::unique_ptr<Disc> disc, uint64_t start)
        : disc_(std::move(disc)), start_(start) {
        // The walk reads the wrapped disc at its real addresses. A failed read gives the walk an
        // empty block instead of making the constructor throw.
        const DescriptorSet set = WalkDescriptors(
            [&](uint64_t block) {
                std::string bytes(BlockBytes, '\0');
                try {
                    bytes.resize(disc_->Read(block * BlockBytes, bytes.data(), bytes.size()));
                } catch (const DiscError&) {
                    bytes.clear();
                }
                return bytes;
            },
            start_ + FirstDescriptorBlock);
        // Counted in the addresses a caller uses, not the session's: 5 descriptor blocks give 16 +
        // 5 = 21, and a walk that finds none still redirects 16 to 18.
        end_ = FirstDescriptorBlock + std::max(set.Blocks, LeastDescriptorBlocks);
    }

    uint64_t Size() const override { return disc_->Size(); }
    uint64_t ReadStep() const override { return disc_->ReadStep(); }

    // Splits a request where the source changes. With start_ 1000 and end_ 19, 6144 bytes from
    // block 15 take one block from 15, then two from 1016 on.
    size_t Read(uint64_t offset, char* buffer, size_t count) override {
        size_t done = 0;
        while (done < count) {
            const uint64_t at = offset + done;
            const uint64_t block = at / BlockBytes;
            uint64_t source = at;
            uint64_t limit = count - done;
            if (block < FirstDescriptorBlock) {
                limit = std::min(limit, FirstDescriptorBlock * BlockBytes - at);
            } else if (block < end_) {
                source = at + start_ * BlockBytes;
                limit = std::min(limit, end_ * BlockBytes - at);
            }
            const size_t got = disc_->Read(source, buffer + done, static_cast<size_t>(limit));
            done += got;
            // A short read is the end of the disc; without this stop, a read of 0 bytes would
            // repeat forever.
            if (got < limit) break;
        }
        return done;
    }

private:
    std::unique_ptr<Disc> disc_;
    uint64_t start_;
    uint64_t end_ = 0;  // blocks 16 up to this one come from the session
};

}  // namespace

std::unique_ptr<Disc> FromLastSession(std::unique_ptr<Disc> disc, uint64_t start) {
    // A shift of 0 would redirect nothing, and the unwrapped disc keeps its Plain run.
    if (start == 0) return disc;
    return std::make_unique<SessionDisc>(std::move(disc), start);
}

DriveVerdict AskDrive(DriveQuestions& drive, const DriveSleep& sleep) {
    std::optional<DriveState> state = drive.State();
    if (!state) return {};
    for (std::chrono::milliseconds waited{0}; *state == DriveState::NotReady && waited < ReadyLimit;
         waited += ReadyInterval) {
        sleep(ReadyInterval);
        state = drive.State();
        // A drive that stops answering during the wait ends the loop and is still asked for its
        // content.
        if (!state) state = DriveState::NoInfo;
    }
    switch (*state) {
        case DriveState::NoDisc:
            return Refused(NoDiscText);
        case DriveState::TrayOpen:
            return Refused(TrayOpenText);
        case DriveState::NotReady:
            return Refused("the drive is not ready after " + std::to_string(ReadyLimit.count()) +
                           " s");
        case DriveState::DiscOk:
        case DriveState::NoInfo:
            break;
    }
    switch (drive.Content()) {
        case DiscContent::Audio:
            return Refused("an audio CD: no data track");
        case DiscContent::NoDisc:
            return Refused(NoDiscText);
        case DiscContent::TrayOpen:
            return Refused(TrayOpenText);
        case DiscContent::Data:
        case DiscContent::Mixed:
        case DiscContent::NoInfo:
            break;
    }
    DriveVerdict verdict;
    verdict.IsDrive = true;
    if (const auto session = drive.Session(); session && session->Valid) {
        verdict.SessionStart = session->Start;
    }
    return verdict;
}

}  // namespace kelvar
