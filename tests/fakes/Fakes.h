#pragma once

// In-memory stand-ins for the platform interfaces, for tests of catalogue/,
// browser/ and commands/:
//
//   FakeFiles      files as a map of name -> bytes, with failures on demand;
//   ScriptedReader a command interpreter that carries out the job file against
//                  a disc held in memory, as the sector reader would;
//   FakeKeyboard   a queue of key texts with shift flags and a forced-stop mark.
//
// None of them ever blocks: a test that waits for a key that never comes sees a
// forced stop (or an exception), never a hang.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/Platform.h"

namespace orblis::testing {

// Files held in memory. Every operation that reaches a file is logged as
// "<operation> <name>" (open, create, append, write, close, delete), in order.
//
// Error texts, thrown as PlatformError:
//   "cannot open NAME: REASON"          OpenDataFile
//   "cannot create NAME: REASON"        CreateTextFile
//   "cannot append to NAME: REASON"     AppendTextFile
//   "cannot write NAME: REASON"         TextFile::WriteLine
//   "cannot delete NAME: REASON"        DeleteFile (REASON "No such file or
//                                       directory" for a missing file),
//                                       DeleteFileIfPresent (a missing file is
//                                       none: nothing is logged)
class FakeFiles : public Files {
public:
    enum class Operation { Open, Create, Append, Write, Delete };

    // Makes every later operation of that kind on name throw PlatformError.
    void FailOn(Operation operation, const std::string& name,
                std::string reason = "Permission denied");
    void ClearFailures();

    bool Exists(const std::string& name) const { return contents_.count(name) != 0; }
    // The bytes of name; empty when it does not exist.
    Bytes Content(const std::string& name) const;
    void SetContent(const std::string& name, Bytes bytes) { contents_[name] = std::move(bytes); }
    void Remove(const std::string& name) { contents_.erase(name); }
    const std::map<std::string, Bytes>& All() const { return contents_; }

    const std::vector<std::string>& Log() const { return log_; }
    void ClearLog() { log_.clear(); }
    // Files opened and not yet closed.
    int OpenHandles() const { return openHandles_; }
    // The largest count any DataFile::Read asked for.
    size_t LargestRead() const { return largestRead_; }

    std::unique_ptr<DataFile> OpenDataFile(const std::string& name) override;
    std::unique_ptr<TextFile> CreateTextFile(const std::string& name) override;
    std::unique_ptr<TextFile> AppendTextFile(const std::string& name) override;
    void DeleteFile(const std::string& name) override;
    void DeleteFileIfPresent(const std::string& name) override;

private:
    friend class FakeDataFile;
    friend class FakeTextFile;
    friend void CloseHandle(FakeFiles& files, const std::string& name, bool& open);
    void ThrowIfFailing(Operation operation, const std::string& name, std::string_view what);

    std::map<std::string, Bytes> contents_;
    std::map<std::pair<Operation, std::string>, std::string> failures_;
    std::vector<std::string> log_;
    int openHandles_ = 0;
    size_t largestRead_ = 0;
};

// One JobLine as the reader understood it.
struct ReaderJob {
    int64_t Lead = 0;
    int64_t Start = 0;
    int64_t Count = 0;
    Bytes Target;
    bool operator==(const ReaderJob&) const = default;
};

// A command interpreter that knows one command line: "kelvar.exe JOBFILE>nul".
// Run parses JOBFILE (read from the FakeFiles) strictly as JobLines ending in
// CR LF, and for each line writes bytes [Start, Start + Count) of the disc to
// Target, as far as the disc has them (a range past its end writes the part
// that exists; a negative start or count writes an empty file).
//
// What goes wrong is reported as a real reader would, in the CommandResult:
//   another command line       status 127, "sh: COMMAND: not found"
//   JOBFILE missing            status 2, "kelvar: JOBFILE: No such file or directory"
//   a line not of the JobLine form (or without its CR LF)
//                              status 2, "kelvar: JOBFILE: line N: not a job line",
//                              nothing written
class ScriptedReader : public CommandInterpreter {
public:
    enum class Outcome {
        Serve,      // carry out the jobs
        Fail,       // write nothing, exit status 1 and the error line given
        DoNothing,  // write nothing, exit status 0: a reader that did not run
        Killed,     // write nothing, killed by SIGKILL (status 137, no error line)
    };

    ScriptedReader(FakeFiles& files, Bytes disc = {}) : files_(files), disc_(std::move(disc)) {}

    void SetDisc(Bytes disc) { disc_ = std::move(disc); }
    // The outcome of every later run ...
    void SetOutcome(Outcome outcome, Bytes errorLine = DefaultErrorLine);
    // ... or of run number `run` (counted from 1 over the whole life) only.
    void SetOutcomeOfRun(int run, Outcome outcome, Bytes errorLine = DefaultErrorLine);

    // Called at the start of every Run, before anything is done, with the run's
    // number: lets a test look at the console or the files at that moment.
    std::function<void(int run)> OnRun;
    // Called by RunInteractive ("inside the shell").
    std::function<void()> OnInteractive;
    // What RunInteractive returns: empty, or why the shell did not start.
    Bytes InteractiveFailure;
    // Reports every later run shows on its progress display (when it is given
    // one), in order, after OnRun; AfterReport is called after each with its
    // index, so that a test can look at the console then.
    std::vector<ReaderProgress> Reports;
    std::function<void(size_t report)> AfterReport;
    // Whether the last run was given a progress display.
    bool LastRunHadDisplay() const { return lastRunHadDisplay_; }

    int Runs() const { return int(commandLines_.size()); }
    const std::vector<Bytes>& CommandLines() const { return commandLines_; }
    // The jobs of the last run that parsed its job file, in order.
    const std::vector<ReaderJob>& LastJobs() const { return lastJobs_; }
    int InteractiveRuns() const { return interactiveRuns_; }

    CommandResult Run(std::string_view commandLine, ProgressDisplay* progress = nullptr) override;
    Bytes RunInteractive() override;

    static constexpr const char* DefaultErrorLine = "kelvar: /dev/cdrom: No medium found";

private:
    FakeFiles& files_;
    Bytes disc_;
    Outcome outcome_ = Outcome::Serve;
    Bytes errorLine_ = DefaultErrorLine;
    std::map<int, std::pair<Outcome, Bytes>> plannedRuns_;
    std::vector<Bytes> commandLines_;
    std::vector<ReaderJob> lastJobs_;
    int interactiveRuns_ = 0;
    bool lastRunHadDisplay_ = false;
};

// Parses the text of a job file into jobs; returns the number (from 1) of the
// first line that is not a JobLine ending in CR LF, or 0 when all are.
int ParseJobFile(std::string_view text, std::vector<ReaderJob>& jobs);

// Shift-JIS for the names of a disc, from a small table: ASCII, and the
// characters of 日本語のファイル名 and 資料; every other character is one CP932
// is taken to lack, shown as the placeholder the screen would take (the geta
// mark for a character from U+1F000 on, else 0xFF), and a malformed sequence
// as 0xFF. Counts its calls.
class FakeEncoding : public TextEncoding {
public:
    Bytes ShiftJisOfUtf8(std::string_view utf8) override;
    int Calls = 0;
};

// A keyboard that hands out queued key texts.
//
// ReadKey pops the next key and makes its shift flag the one ShiftHeld
// reports. With the queue empty it returns empty; a waiting read of an empty
// queue raises the forced-stop mark first (the test has run out of keys, so
// the program is stopped as the user would stop it). A program that keeps
// reading an empty queue without ending makes ReadKey throw std::logic_error
// after 1000 such reads, so a faulty loop fails the test instead of hanging.
class FakeKeyboard : public Keyboard {
public:
    FakeKeyboard() = default;
    explicit FakeKeyboard(std::vector<Bytes> keys);

    void Push(Bytes key, bool shift = false) { keys_.push_back({std::move(key), shift}); }
    // The SHIFT state reported when no key set it (before the first key, or
    // after SetShiftHeld): for tests of the shift query alone.
    void SetShiftHeld(bool held) { shift_ = held; }

    void RaiseForcedStop() { forcedStop_ = true; }
    void ClearForcedStop() { forcedStop_ = false; }
    // Raises the forced-stop mark as soon as `keys` keys have been read in all.
    void RaiseForcedStopAfter(int keys) { forcedStopAfter_ = keys; }
    // Called after each key is read, with the key.
    std::function<void(const Bytes& key)> OnKey;

    int KeysRead() const { return keysRead_; }
    int EmptyReads() const { return emptyReads_; }
    size_t KeysLeft() const { return keys_.size(); }

    Bytes ReadKey(bool wait) override;
    bool ShiftHeld() override { return shift_; }
    bool ForcedStopPending() override { return forcedStop_; }

private:
    std::deque<std::pair<Bytes, bool>> keys_;
    bool shift_ = false;
    bool forcedStop_ = false;
    int forcedStopAfter_ = -1;
    int keysRead_ = 0;
    int emptyReads_ = 0;
};

}  // namespace orblis::testing
