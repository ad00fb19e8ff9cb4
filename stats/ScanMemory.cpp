#include "stats/ScanMemory.h"

#include <mutex>
#include <utility>

namespace {

// The kept block. Never freed at exit: unmapping it then would only delay
// the exit, which lets the system take the whole address space at once.
std::mutex KeptMutex;
TPageBuffer* Kept = nullptr;

} // namespace

TScanMemory::TScanMemory(std::size_t bytes)
{
    std::unique_ptr<TPageBuffer> tooSmall;
    {
        const std::lock_guard lock(KeptMutex);
        if (Kept && Kept->Size() >= bytes) {
            Block_.reset(std::exchange(Kept, nullptr));
            return;
        }
        tooSmall.reset(std::exchange(Kept, nullptr));
    }
    tooSmall.reset();
    Block_ = std::make_unique<TPageBuffer>(bytes);
    Zeroed_ = true;
}

TScanMemory::~TScanMemory()
{
    // Whichever block is not kept is unmapped as this goes, after the lock.
    std::unique_ptr<TPageBuffer> unkept = std::move(Block_);
    const std::lock_guard lock(KeptMutex);
    if (!Kept || Kept->Size() < unkept->Size())
        unkept.reset(std::exchange(Kept, unkept.release()));
}
