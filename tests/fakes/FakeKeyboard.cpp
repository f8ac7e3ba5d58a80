#include <stdexcept>

#include "tests/fakes/Fakes.h"

namespace orblis::testing {

FakeKeyboard::FakeKeyboard(std::vector<Bytes> keys) {
    for (Bytes& key : keys) Push(std::move(key));
}

Bytes FakeKeyboard::ReadKey(bool wait) {
    if (keys_.empty()) {
        // A program that ignores both the empty answers and the forced stop
        // would otherwise spin for ever.
        if (++emptyReads_ > 1000) {
            throw std::logic_error("FakeKeyboard: the program keeps reading an empty key queue");
        }
        if (wait) forcedStop_ = true;
        return {};
    }
    emptyReads_ = 0;
    auto [key, shift] = std::move(keys_.front());
    keys_.pop_front();
    shift_ = shift;
    ++keysRead_;
    if (forcedStopAfter_ >= 0 && keysRead_ >= forcedStopAfter_) forcedStop_ = true;
    if (OnKey) OnKey(key);
    return key;
}

}  // namespace orblis::testing
