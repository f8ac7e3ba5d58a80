#pragma once

// The platform interfaces the program is written against: files, the command
// interpreter and the keyboard. The real ones (Linux files, child processes,
// the terminal through ncursesw) live in platform/; tests use in-memory fakes.
//
// Every operation that the platform cannot carry out throws PlatformError,
// whose text reads "cannot <what>: <reason>"; the program does not handle it,
// so the run ends with that text (see platform/Main.cpp).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orblis {

using Bytes = std::string;

struct PlatformError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A data file opened for reading at byte offsets.
class DataFile {
public:
    virtual ~DataFile() = default;
    // Fills buffer with count bytes from offset; bytes past the end of the file
    // read as zero. Returns how many bytes really came from the file.
    virtual size_t Read(uint64_t offset, void* buffer, size_t count) = 0;
    virtual void Close() = 0;
};

// A text file opened for writing lines.
class TextFile {
public:
    virtual ~TextFile() = default;
    // Writes bytes and the line end CR LF.
    virtual void WriteLine(std::string_view bytes) = 0;
    virtual void Close() = 0;
};

class Files {
public:
    virtual ~Files() = default;
    // Opens name for reading at byte offsets; a missing file is created empty.
    virtual std::unique_ptr<DataFile> OpenDataFile(const std::string& name) = 0;
    // Writes name anew: once Close has returned, name holds the lines written
    // and nothing else, whatever it was before; until then it is as it was.
    virtual std::unique_ptr<TextFile> CreateTextFile(const std::string& name) = 0;
    // Opens name for appending, created when missing. When the file ends in a
    // DOS end-of-text byte 0x1A within its last 128 bytes, the new lines start
    // at that byte.
    virtual std::unique_ptr<TextFile> AppendTextFile(const std::string& name) = 0;
    // Deletes name; a missing file is an error.
    virtual void DeleteFile(const std::string& name) = 0;
    // Deletes name when it is there; a missing file is none.
    virtual void DeleteFileIfPresent(const std::string& name) = 0;
};

// What a command line left behind.
struct CommandResult {
    int ExitStatus = 0;    // the program's exit status (128 + signal when killed)
    Bytes FirstErrorLine;  // first line it wrote on standard error, as Shift-JIS
    int Signal = 0;        // the signal that ended it; 0 when it exited
};

// How far the reader's job has gone, as the reader reports it while it runs.
struct ReaderProgress {
    int64_t FilesDone = 0;   // targets of the job done (or failed)
    int64_t FilesTotal = 0;  // targets in the job
    int64_t BytesDone = 0;
    int64_t BytesTotal = 0;
    int64_t Rate = 0;  // bytes a second so far
    Bytes Name;        // the target being written, the job line's bytes as they stand

    bool operator==(const ReaderProgress&) const = default;
};

// What shows the reader's progress while the program waits for it.
class ProgressDisplay {
public:
    virtual ~ProgressDisplay() = default;
    // Draws progress into the console; the terminal is brought up to date
    // after it. Called only once the job has run for a moment, and only a few
    // times a second.
    virtual void ShowProgress(const ReaderProgress& progress) = 0;
};

class CommandInterpreter {
public:
    virtual ~CommandInterpreter() = default;
    // Runs a command line such as "kelvar.exe orblis$.tmp>nul" and waits for it
    // to end. The terminal is brought up to date first. While it runs, resizes
    // are followed and the reader's reports go to progress (when given); a
    // forced stop ends the program it runs and then the wait, and stays
    // marked.
    virtual CommandResult Run(std::string_view commandLine,
                              ProgressDisplay* progress = nullptr) = 0;
    // Runs the user's interactive command interpreter until the user leaves it,
    // with the terminal back in its normal mode; takes the terminal back after.
    // The console rows above the cursor are shown on the terminal first.
    // Returns empty when the interpreter ran; when it cannot be started, why,
    // as a line for the bottom row in Shift-JIS ("orblis: cannot run
    // /bin/zsh: No such file or directory"), the terminal as it was.
    virtual Bytes RunInteractive() = 0;
};

// The Shift-JIS form of text that a disc records in Unicode (Rock Ridge and
// Joliet names), for the screen and the job lines.
class TextEncoding {
public:
    virtual ~TextEncoding() = default;
    // utf8 as Shift-JIS (the CP932 table): a character that CP932 lacks, and
    // a malformed sequence, become the screen's placeholder (the geta mark
    // 0x81 0xAC for a wide character, else the byte 0xFF, which the screen
    // draws as its narrow placeholder).
    virtual Bytes ShiftJisOfUtf8(std::string_view utf8) = 0;
};

class Keyboard {
public:
    virtual ~Keyboard() = default;
    // One key as a PC-98 key text: empty (no key), one byte, a Shift-JIS
    // double-byte character, or 0x00 and a code byte. With wait set, the
    // terminal is brought up to date and the call blocks until a key or a
    // forced stop arrives (then it returns empty); resizes are handled inside.
    virtual Bytes ReadKey(bool wait) = 0;
    // Whether the key just read carried SHIFT (or SHIFT is held now, where the
    // terminal can tell).
    virtual bool ShiftHeld() = 0;
    // Whether a forced stop has been asked for (Ctrl+\, SIGTERM, SIGHUP).
    virtual bool ForcedStopPending() = 0;
};

}  // namespace orblis
