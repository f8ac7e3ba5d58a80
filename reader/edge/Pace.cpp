/*
 * Holds copies to a byte rate by measuring against one schedule for the whole job, not step by
 * step. The first limited step starts the clock, and later waits follow from the running total, so
 * time lost in a slow read shortens the waits after it. Each step must therefore be announced
 * once, before its bytes are read.
 */
#include "reader/edge/Pace.h"

#include <algorithm>
#include <thread>

#include "reader/edge/Progress.h"

namespace kelvar {
namespace {

constexpr uint64_t SectorBytes = 2048;
constexpr uint64_t StepsPerSecond = 8;

}  // namespace

std::optional<uint64_t> ParseRate(std::string_view text) {
    uint64_t unit = 1;
    if (!text.empty()) {
        const char last = text.back();
        if (last == 'K' || last == 'k') unit = uint64_t{1} << 10;
        if (last == 'M' || last == 'm') unit = uint64_t{1} << 20;
        if (unit != 1) text.remove_suffix(1);
    }
    // Counted without the suffix: twelve digits times 2^20 stay near 1.05e18, so neither the loop
    // nor the final product can overflow 64 bits.
    if (text.empty() || text.size() > 12) return std::nullopt;
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value == 0) return std::nullopt;
    return value * unit;
}

std::chrono::nanoseconds RateDelay(uint64_t rate, uint64_t done, uint64_t bytes,
                                   std::chrono::nanoseconds elapsed) {
    // In long double: done + bytes may be many GiB, and nanoseconds of it
    // would pass 64 bits at slow rates.
    const long double due = static_cast<long double>(done + bytes) * 1e9L / rate;
    const long double wait = due - static_cast<long double>(elapsed.count());
    if (wait <= 0) return std::chrono::nanoseconds(0);
    // Converting a larger value to int64_t would be undefined, so the wait is capped first.
    if (wait >= static_cast<long double>(std::chrono::nanoseconds::max().count())) {
        return std::chrono::nanoseconds::max();
    }
    return std::chrono::nanoseconds(static_cast<int64_t>(wait));
}

Pace::Pace(std::optional<uint64_t> rate, Progress* progress) : rate_(rate), progress_(progress) {
    // At 600K, 614400 / 8 = 76800 rounds down to 37 sectors, 75776 bytes; below 16384 bytes a
    // second the division gives 0 and one sector is used.
    if (rate_) step_ = std::max(SectorBytes, *rate_ / StepsPerSecond / SectorBytes * SectorBytes);
}

uint64_t Pace::Step(uint64_t wanted) const { return std::min(wanted, step_); }

void Pace::Before(uint64_t bytes) {
    if (!rate_) return;
    const auto now = std::chrono::steady_clock::now();
    if (!start_) start_ = now;
    const auto wait = RateDelay(*rate_, taken_, bytes, now - *start_);
    taken_ += bytes;
    // A signal that ends the reader ends the sleep with it.
    if (wait.count() > 0) std::this_thread::sleep_for(wait);
}

void Pace::After(uint64_t bytes) {
    if (progress_ != nullptr) progress_->Add(bytes);
}

Pace& FreePace() {
    static Pace free(std::nullopt, nullptr);
    return free;
}

}  // namespace kelvar
