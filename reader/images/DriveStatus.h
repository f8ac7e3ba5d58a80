#pragma once

// What a CD-ROM drive holds, asked before a byte of it is read. A drive is no
// file: it may hold no disc, have its tray open, be spinning a disc up, hold a
// disc of music alone, or a disc of several sessions whose last one holds the
// volume the drive's users see. The questions go to the drive through an
// interface (Linux's CD-ROM ioctls in Drive.cpp), so that every answer can be
// given by a fake in the tests.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "reader/images/Disc.h"

namespace kelvar {

// The drive's state (CDROM_DRIVE_STATUS).
enum class DriveState {
    DiscOk,    // a disc is in and can be read
    NoDisc,    // the tray is closed and empty
    TrayOpen,  // the tray is out
    NotReady,  // a disc is in but the drive is not ready yet (spinning up)
    NoInfo,    // the drive cannot tell: try reading
};

// What the disc in the drive holds (CDROM_DISC_STATUS).
enum class DiscContent {
    Data,    // data tracks alone
    Mixed,   // data and audio tracks (a CD-Extra, a mixed-mode disc)
    Audio,   // audio tracks alone
    NoDisc,  // the disc went between the two questions
    TrayOpen,
    NoInfo,  // the drive cannot tell: try reading
};

// Where the last session begins, as CDROMMULTISESSION answers.
struct LastSession {
    uint64_t Start = 0;  // its first block, counted from the start of the disc
    // The answer holds a session address (Linux's CD-ROM driver sets this
    // whenever the last session is not the first).
    bool Valid = false;
};

// The questions a drive answers.
class DriveQuestions {
public:
    virtual ~DriveQuestions() = default;
    // Nothing when the device is no CD-ROM drive (it does not know the
    // question), which is then read as any other device.
    virtual std::optional<DriveState> State() = 0;
    virtual DiscContent Content() = 0;
    // Nothing when the drive cannot say.
    virtual std::optional<LastSession> Session() = 0;
};

// The longest wait for a drive that is not ready, and how often it is asked
// again meanwhile.
inline constexpr std::chrono::seconds ReadyLimit{30};
inline constexpr std::chrono::milliseconds ReadyInterval{250};

// How a wait passes: sleeps for the time given (the reader's progress is told
// of it, so that orblis shows the directory read under way).
using DriveSleep = std::function<void(std::chrono::milliseconds)>;

struct DriveVerdict {
    bool IsDrive = false;  // the device answered as a CD-ROM drive
    // Why the disc cannot be read: "no disc in the drive", "the drive's tray
    // is open", "an audio CD: no data track", "the drive is not ready after
    // 30 s". Nothing when it can.
    std::optional<std::string> Refusal;
    // The block from which the volume descriptors are read instead of 0: the
    // start of the last session of a disc of several, as the kernel's own
    // ISO 9660 file system takes it.
    uint64_t SessionStart = 0;
};

// Asks the drive what it holds, waiting (sleep, ReadyInterval at a time, up to
// ReadyLimit) while it says it is not ready.
DriveVerdict AskDrive(DriveQuestions& drive, const DriveSleep& sleep);

// The disc of a drive as its users see it when its last session begins at
// block start: block 16 and those after it up to the terminator of that
// session's descriptors (3 blocks at the least: what a browser reads of them,
// the path table at block 18 of most discs included) are read from the same
// places after start, since the tree of a later session counts its blocks
// from the start of the disc; every other block is the disc's own. With start
// 0, the disc as it is.
std::unique_ptr<Disc> FromLastSession(std::unique_ptr<Disc> disc, uint64_t start);

}  // namespace kelvar
