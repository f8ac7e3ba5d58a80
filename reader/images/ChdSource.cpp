#include "reader/images/ChdSource.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "reader/images/ChdCodecs.h"
#include "reader/images/Disc.h"

namespace kelvar {
namespace {

// What the cache may hold of decoded hunks: the run of a read and as many
// again decoded ahead of it.
constexpr uint64_t CacheBytes = uint64_t{8} << 20;
// A read of at least this many hunks has them decoded on the workers, and so
// do reads that follow one another once they have read as many: a few blocks
// read one after the other (the volume descriptors) start no thread.
constexpr uint32_t ThreadedRun = 4;
constexpr uint32_t MaxWorkers = 16;

// A slot is Reserved for a hunk that the reading thread decodes itself,
// Queued for the workers, Decoding by one of them.
enum class SlotState { Empty, Reserved, Queued, Decoding, Ready, Failed };

struct Slot {
    uint32_t Hunk = 0;
    SlotState State = SlotState::Empty;
    uint64_t Used = 0;   // when a read last wanted it
    bool Ahead = false;  // decoded ahead of the reads, and not yet read
    std::exception_ptr Error;
    std::unique_ptr<unsigned char[]> Data;
};

// What one thread decodes with.
struct Decoding {
    explicit Decoding(const ChdHeader& header)
        : Decoder(header), Compressed(new unsigned char[header.HunkBytes]) {}
    HunkDecoder Decoder;
    std::unique_ptr<unsigned char[]> Compressed;
};

}  // namespace

struct ChdSource::Cache {
    Cache(std::unique_ptr<ImageSource> file, const ChdHeader& header, std::vector<HunkEntry> map)
        : File(std::move(file)), Header(header), Map(std::move(map)), Own(header) {
        const uint64_t run = CacheBytes / 2 / header.HunkBytes;
        MaxRun = static_cast<uint32_t>(std::clamp<uint64_t>(run, 1, 1024));
        Slots.resize(2 * MaxRun + 2);
    }

    ~Cache() {
        {
            const std::lock_guard lock(Mutex);
            Stop = true;
            Queue.clear();
        }
        WorkToDo.notify_all();
        for (std::thread& worker : Workers) worker.join();
    }

    // The hunk whose bytes hunk's are. Throws HunkDamage.
    uint32_t Source(uint32_t hunk) const {
        while (Map[hunk].Kind == HunkKind::Self) {
            const uint64_t repeated = Map[hunk].Offset;
            if (repeated >= hunk) {
                throw HunkDamage{"it repeats hunk " + std::to_string(repeated) +
                                 ", which does not come before it"};
            }
            hunk = static_cast<uint32_t>(repeated);
        }
        return hunk;
    }

    // Decodes the hunk, which repeats no other, into out. Throws DiscError.
    void Decode(uint32_t hunk, Decoding& with, unsigned char* out) const {
        try {
            const HunkEntry& entry = Map[hunk];
            const uint64_t fileBytes = File->Size();
            if (entry.Kind != HunkKind::Zeros && entry.Kind != HunkKind::Parent &&
                (entry.Offset > fileBytes || entry.Length > fileBytes - entry.Offset)) {
                throw HunkDamage{"it lies past the end of the file"};
            }
            switch (entry.Kind) {
                case HunkKind::Zeros:
                    std::memset(out, 0, Header.HunkBytes);
                    break;
                case HunkKind::Parent:
                    throw HunkDamage{"it is taken from a parent CHD"};
                case HunkKind::Stored:
                    if (File->ReadAt(entry.Offset, reinterpret_cast<char*>(out),
                                     Header.HunkBytes) != Header.HunkBytes) {
                        throw HunkDamage{"it lies past the end of the file"};
                    }
                    break;
                case HunkKind::Self:
                    break;  // resolved by Source
                default: {
                    if (entry.Length == 0 || entry.Length > Header.HunkBytes) {
                        throw HunkDamage{"its compressed length is " +
                                         std::to_string(entry.Length) + " bytes"};
                    }
                    char* compressed = reinterpret_cast<char*>(with.Compressed.get());
                    if (File->ReadAt(entry.Offset, compressed, entry.Length) != entry.Length) {
                        throw HunkDamage{"it lies past the end of the file"};
                    }
                    with.Decoder.Decode(static_cast<unsigned>(entry.Kind), with.Compressed.get(),
                                        entry.Length, out);
                }
            }
            if (entry.HasCrc && Crc16(out, Header.HunkBytes) != entry.Crc) {
                throw HunkDamage{"CRC mismatch"};
            }
        } catch (const HunkDamage& damage) {
            throw Damaged(hunk, damage);
        }
    }

    static DiscError Damaged(uint32_t hunk, const HunkDamage& damage) {
        return DiscError("CHD hunk " + std::to_string(hunk) + " is damaged (" + damage.Why + ")");
    }

    // The slot that holds or will hold the hunk, queued for the workers when
    // queue is set, else left for the reading thread; nothing when every
    // slot holds hunks still wanted (those a read asked for from clock pinned
    // on) or under way. Taken first: a slot that has held a hunk and is
    // free, then the one of the hunk read longest ago, then a slot yet to be
    // given its memory, and only then a hunk decoded ahead and not yet read.
    Slot* Take(uint32_t hunk, uint64_t pinned, bool queue) {
        if (const auto found = Where.find(hunk); found != Where.end()) {
            Slot& slot = Slots[found->second];
            if (slot.State != SlotState::Failed) return &slot;
            Where.erase(found);
            slot.State = SlotState::Empty;
        }
        const auto rank = [&](const Slot& slot) {
            if (slot.State == SlotState::Empty) return slot.Data ? 4 : 2;
            const bool done = slot.State == SlotState::Ready || slot.State == SlotState::Failed;
            if (!done || slot.Used >= pinned) return 0;
            return slot.Ahead ? 1 : 3;
        };
        Slot* victim = nullptr;
        int best = 0;
        for (Slot& slot : Slots) {
            const int mine = rank(slot);
            if (mine > best || (mine == best && mine != 0 && slot.Used < victim->Used)) {
                victim = &slot;
                best = mine;
            }
        }
        if (victim == nullptr) return nullptr;
        if (victim->State != SlotState::Empty) Where.erase(victim->Hunk);
        if (!victim->Data) victim->Data.reset(new unsigned char[Header.HunkBytes]);
        victim->Hunk = hunk;
        victim->Error = nullptr;
        victim->Ahead = false;
        victim->State = queue ? SlotState::Queued : SlotState::Reserved;
        Where[hunk] = static_cast<size_t>(victim - Slots.data());
        if (queue) Queue.push_back(victim);
        return victim;
    }

    void StartWorkers() {
        if (!Workers.empty()) return;
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        const unsigned count = std::min({cores, MaxWorkers, 2 * MaxRun});
        for (unsigned i = 0; i < count; ++i) Workers.emplace_back([this] { Work(); });
    }

    void Work() {
        Decoding with(Header);
        std::unique_lock lock(Mutex);
        while (true) {
            WorkToDo.wait(lock, [this] { return Stop || !Queue.empty(); });
            if (Stop) return;
            Slot* slot = Queue.front();
            Queue.pop_front();
            Run(*slot, with, lock);
        }
    }

    // Decodes the queued slot's hunk with the lock released.
    void Run(Slot& slot, Decoding& with, std::unique_lock<std::mutex>& lock) {
        slot.State = SlotState::Decoding;
        const uint32_t hunk = slot.Hunk;
        unsigned char* data = slot.Data.get();
        lock.unlock();
        std::exception_ptr error;
        try {
            Decode(hunk, with, data);
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        slot.Error = error;
        slot.State = error ? SlotState::Failed : SlotState::Ready;
        Finished.notify_all();
    }

    // Waits for the slot's hunk, decoding it here if no worker has begun.
    // Throws its error.
    void Await(Slot& slot, std::unique_lock<std::mutex>& lock) {
        if (slot.State == SlotState::Queued) {
            Queue.erase(std::find(Queue.begin(), Queue.end(), &slot));
            Run(slot, Own, lock);
        } else if (slot.State == SlotState::Reserved) {
            Run(slot, Own, lock);
        }
        Finished.wait(lock, [&] {
            return slot.State == SlotState::Ready || slot.State == SlotState::Failed;
        });
        if (slot.State == SlotState::Failed) {
            const std::exception_ptr error = slot.Error;
            // Not kept: a read error of the file may not happen again.
            Where.erase(slot.Hunk);
            slot.State = SlotState::Empty;
            slot.Error = nullptr;
            std::rethrow_exception(error);
        }
    }

    // Copies the bytes of hunks first to last that lie from offset on.
    void ReadRun(uint32_t first, uint32_t last, uint64_t offset, char* buffer, size_t count,
                 bool ahead, std::unique_lock<std::mutex>& lock) {
        const uint64_t pinned = ++Clock;
        const bool threaded = (ahead && Onward >= uint64_t{ThreadedRun} * Header.HunkBytes) ||
                              last - first + 1 >= ThreadedRun;
        if (threaded) StartWorkers();
        // Each hunk's slot, or why it cannot be read, which is thrown when the
        // read comes to it, after the hunks before.
        std::vector<Slot*> run;
        std::vector<uint32_t> sources;
        std::vector<std::optional<HunkDamage>> damages;
        const size_t queued = Queue.size();
        for (uint32_t hunk = first; hunk <= last; ++hunk) {
            Slot* slot = nullptr;
            uint32_t source = hunk;
            std::optional<HunkDamage> damage;
            try {
                source = Source(hunk);
                slot = Take(source, pinned, threaded);
            } catch (const HunkDamage& why) {
                damage = why;
            }
            if (slot != nullptr) {
                slot->Used = pinned;
                slot->Ahead = false;
            }
            run.push_back(slot);
            sources.push_back(source);
            damages.push_back(std::move(damage));
        }
        if (ahead && threaded) Prefetch(last + 1, last - first + 1, pinned);
        Wake(Queue.size() - queued);

        const uint64_t hunkBytes = Header.HunkBytes;
        size_t done = 0;
        try {
            for (uint32_t hunk = first; hunk <= last; ++hunk) {
                const size_t i = hunk - first;
                const uint64_t at = offset + done;
                const size_t within = static_cast<size_t>(at - uint64_t{hunk} * hunkBytes);
                const size_t take =
                    static_cast<size_t>(std::min<uint64_t>(hunkBytes - within, count - done));
                if (damages[i]) throw Damaged(hunk, *damages[i]);
                if (run[i] == nullptr) {
                    // Every slot is wanted: decoded here, outside the cache.
                    std::unique_ptr<unsigned char[]> data(new unsigned char[hunkBytes]);
                    lock.unlock();
                    Decode(sources[i], Own, data.get());
                    lock.lock();
                    std::memcpy(buffer + done, data.get() + within, take);
                } else {
                    Await(*run[i], lock);
                    std::memcpy(buffer + done, run[i]->Data.get() + within, take);
                }
                done += take;
            }
        } catch (...) {
            if (!lock.owns_lock()) lock.lock();
            // The hunks after the one that failed are not read now.
            for (Slot* slot : run) {
                if (slot != nullptr && slot->State == SlotState::Reserved) {
                    Where.erase(slot->Hunk);
                    slot->State = SlotState::Empty;
                }
            }
            throw;
        }
    }

    // Queues the hunks from first on, as many as count, that are not yet
    // decoded or under way, while slots are free.
    void Prefetch(uint32_t first, uint32_t count, uint64_t pinned) {
        const uint32_t end = static_cast<uint32_t>(
            std::min<uint64_t>(uint64_t{first} + std::min(4 * count, MaxRun), Header.HunkCount));
        for (uint32_t hunk = first; hunk < end; ++hunk) {
            uint32_t source = hunk;
            try {
                source = Source(hunk);
            } catch (const HunkDamage&) {
                continue;
            }
            if (Where.contains(source)) continue;
            Slot* slot = Take(source, pinned, true);
            if (slot == nullptr) break;
            slot->Used = ++Clock;
            slot->Ahead = true;
        }
    }

    // Wakes as many workers as there are new hunks in the queue: a copy of
    // small files asks for a hunk or two at a time.
    void Wake(size_t added) {
        if (added >= Workers.size()) {
            WorkToDo.notify_all();
        } else {
            for (size_t i = 0; i < added; ++i) WorkToDo.notify_one();
        }
    }

    size_t Read(uint64_t offset, char* buffer, size_t count) {
        const uint64_t size = Header.LogicalBytes;
        if (offset >= size) return 0;
        count = static_cast<size_t>(std::min<uint64_t>(count, size - offset));
        if (count == 0) return 0;
        std::unique_lock lock(Mutex);
        const bool onward = offset == LastEnd;
        Onward = onward ? Onward + count : 0;
        if (!onward) {
            // What was decoded ahead for reads that did not come.
            for (Slot* slot : Queue) {
                Where.erase(slot->Hunk);
                slot->State = SlotState::Empty;
            }
            Queue.clear();
            for (Slot& slot : Slots) slot.Ahead = false;
        }
        const uint64_t hunkBytes = Header.HunkBytes;
        size_t done = 0;
        while (done < count) {
            const uint64_t at = offset + done;
            const auto first = static_cast<uint32_t>(at / hunkBytes);
            const uint64_t runEnd =
                std::min<uint64_t>(uint64_t{first} + MaxRun, Header.HunkCount) * hunkBytes;
            const size_t take = static_cast<size_t>(std::min<uint64_t>(count - done, runEnd - at));
            const auto last = static_cast<uint32_t>((at + take - 1) / hunkBytes);
            ReadRun(first, last, at, buffer + done, take, onward, lock);
            done += take;
        }
        LastEnd = offset + count;
        return count;
    }

    std::unique_ptr<ImageSource> File;
    const ChdHeader Header;
    const std::vector<HunkEntry> Map;
    uint32_t MaxRun = 1;  // the most hunks one run of a read takes

    std::mutex Mutex;
    std::condition_variable WorkToDo;
    std::condition_variable Finished;
    std::vector<Slot> Slots;
    std::unordered_map<uint32_t, size_t> Where;  // hunk to slot, while a slot holds it
    std::deque<Slot*> Queue;
    uint64_t Clock = 0;
    uint64_t LastEnd = UINT64_MAX;
    uint64_t Onward = 0;  // bytes read by the reads that followed one another up to this one
    bool Stop = false;
    Decoding Own;  // the reading thread's
    std::vector<std::thread> Workers;
};

ChdSource::ChdSource(std::unique_ptr<ImageSource> file, const ChdHeader& header,
                     std::vector<HunkEntry> map)
    : cache_(std::make_unique<Cache>(std::move(file), header, std::move(map))) {}

ChdSource::~ChdSource() = default;

uint64_t ChdSource::Size() const { return cache_->Header.LogicalBytes; }

const std::string& ChdSource::Shown() const { return cache_->File->Shown(); }

size_t ChdSource::ReadAt(uint64_t offset, char* buffer, size_t count) const {
    return cache_->Read(offset, buffer, count);
}

}  // namespace kelvar
