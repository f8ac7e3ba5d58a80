#pragma once

// The pace of a job's copies: how fast the reader may read (KELVAR_RATE, so
// that an image reads as slowly as a real drive would) and who hears of every
// step, the progress report. The copy loops ask the pace how much one step may
// move, tell it before a step (it waits there as the rate asks) and after it.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kelvar {

class Progress;

// KELVAR_RATE: a whole number of bytes a second, above 0, with an optional
// suffix K (KiB) or M (MiB) in either case: "153600", "600K" (a 4x drive),
// "2M". Nothing for any other text.
std::optional<uint64_t> ParseRate(std::string_view text);

// How long a reader at rate bytes a second that has been reading for elapsed
// waits before bytes more, of which done are already read, may have come:
// the rest of the time that done + bytes take at the rate.
std::chrono::nanoseconds RateDelay(uint64_t rate, uint64_t done, uint64_t bytes,
                                   std::chrono::nanoseconds elapsed);

class Pace {
public:
    // Without a rate the copy goes as fast as it can; without progress the
    // steps are told to no one.
    Pace(std::optional<uint64_t> rate, Progress* progress);

    // The most bytes of wanted that one step moves: about an eighth of a
    // second's worth at the rate (a whole number of sectors), so that the
    // bytes come evenly and the progress moves a few times a second.
    uint64_t Step(uint64_t wanted) const;
    // Before a step of bytes: waits until the rate allows them.
    void Before(uint64_t bytes);
    // After a step: the progress hears of the bytes.
    void After(uint64_t bytes);

private:
    std::optional<uint64_t> rate_;
    Progress* progress_;
    uint64_t step_ = UINT64_MAX;
    uint64_t taken_ = 0;  // bytes allowed so far
    std::optional<std::chrono::steady_clock::time_point> start_;
};

// A pace that neither waits nor tells: the copies' default.
Pace& FreePace();

}  // namespace kelvar
