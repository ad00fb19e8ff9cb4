// The pool of reader threads: every copy of a batch runs once, never more
// threads than its limit run at once, work not started can be dropped (also
// in a pool whose threads cannot start), a thread keeps its memory, and a
// thread stuck in abandoned work is not waited for.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "sys/Pool.h"
#include "sys/testing/SysFaults.h"

namespace {

constexpr std::chrono::milliseconds Forever{-1};

// Counts the copies that run and the most that ran at once.
struct TConcurrency {
    std::atomic<int> Now{0}, Most{0}, Runs{0};
    void Run()
    {
        const int now = ++Now;
        int most = Most.load();
        while (now > most && !Most.compare_exchange_weak(most, now)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        --Now;
        ++Runs;
    }
};

} // namespace

TEST(ReaderPool, EveryCopyRunsOnceAndNoMoreThreadsThanTheLimitAtOnce)
{
    for (const unsigned limit : {1u, 2u, 3u}) {
        SCOPED_TRACE(limit);
        TReaderPool pool(limit);
        TConcurrency seen;
        std::vector<TReaderPool::TBatchRef> batches;
        for (int k = 0; k < 4; ++k)
            batches.push_back(pool.Post([&seen] { seen.Run(); }, 6));
        for (const auto& batch : batches)
            EXPECT_TRUE(pool.Wait(batch, Forever));
        EXPECT_EQ(seen.Runs.load(), 24);
        EXPECT_LE(seen.Most.load(), static_cast<int>(limit));
        EXPECT_LE(pool.Threads(), limit);
        EXPECT_TRUE(pool.Shutdown());
        EXPECT_EQ(pool.Threads(), 0u);
    }
}

TEST(ReaderPool, BatchesPostedOneByOneStartOneThreadEachUnderALargeLimit)
{
    // Threads started and not yet at work count as taking what is queued:
    // eight single copies posted in a row start eight threads, not more.
    constexpr unsigned copies = 8;
    TReaderPool pool(4 * copies);
    std::atomic<unsigned> started{0};
    std::atomic<bool> hold{true};
    std::vector<TReaderPool::TBatchRef> batches;
    for (unsigned k = 0; k < copies; ++k)
        batches.push_back(pool.Post(
            [&] {
                ++started;
                while (hold.load())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            },
            1));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (started.load() < copies && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(started.load(), copies) << "not every copy started within a minute";
    EXPECT_EQ(pool.Threads(), copies);
    hold = false;
    for (const auto& batch : batches)
        EXPECT_TRUE(pool.Wait(batch, Forever));
    EXPECT_EQ(pool.Threads(), copies) << "a thread ended or started after the work";
}

TEST(ReaderPool, CopiesNotTakenAreDropped)
{
    TReaderPool pool(1);
    // The one thread is held until the caller lets it go.
    std::atomic<bool> hold{true};
    const auto holding = pool.Post(
        [&hold] {
            while (hold.load())
                std::this_thread::yield();
        },
        1);
    std::atomic<int> runs{0};
    const auto batch = pool.Post([&runs] { ++runs; }, 3);
    EXPECT_FALSE(pool.Wait(batch, std::chrono::milliseconds(0)));
    pool.Withdraw(batch);
    EXPECT_TRUE(pool.Wait(batch, Forever));
    hold = false;
    EXPECT_TRUE(pool.Wait(holding, Forever));
    EXPECT_EQ(runs.load(), 0) << "a dropped copy ran";
}

TEST(ReaderPool, WhenNoThreadStartsNothingRunsAndTheWorkCanBeDropped)
{
    TSysFaults faults({{scStartThread, fkFail, 1, 1, EAGAIN}});
    TReaderPool pool(4);
    std::atomic<int> runs{0};
    const auto batch = pool.Post([&runs] { ++runs; }, 5);
    EXPECT_EQ(pool.Threads(), 0u);
    EXPECT_GE(faults.Hits(scStartThread), 1u);
    EXPECT_FALSE(pool.Wait(batch, std::chrono::milliseconds(0)));
    pool.Withdraw(batch);
    EXPECT_TRUE(pool.Wait(batch, Forever));
    EXPECT_EQ(runs.load(), 0);
}

#if defined(__linux__)
namespace {

// The process's address space in KiB, from /proc/self/status.
std::uint64_t AddressSpaceKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0)
            return std::stoull(line.substr(7));
    return 0;
}

} // namespace

// Posted again and again while no thread can start, work must not take more
// and more address space.
TEST(ReaderPool, ThreadsThatCannotStartTakeNoAddressSpace)
{
    TSysFaults faults({{scStartThread, fkFail, 1, 1, EAGAIN}});
    TReaderPool pool(4);
    const std::uint64_t before = AddressSpaceKiB();
    ASSERT_GT(before, 0u);
    for (int k = 0; k < 64; ++k) {
        const auto batch = pool.Post([] {}, 4);
        pool.Withdraw(batch);
        EXPECT_TRUE(pool.Wait(batch, Forever));
    }
    EXPECT_EQ(pool.Threads(), 0u);
    EXPECT_GE(faults.Hits(scStartThread), 64u);
    EXPECT_LT(AddressSpaceKiB(), before + 64 * 1024) << "threads never started kept address space";
}
#endif

// What the work holds (a scan and its file) is let go once the last copy
// has run, before anyone sees the batch done; the work runs on pool threads.
TEST(ReaderPool, WhatTheWorkHoldsIsLetGoBeforeTheBatchIsDone)
{
    EXPECT_FALSE(TReaderPool::OnPoolThread());
    TReaderPool pool(3);
    for (int round = 0; round < 20; ++round) {
        auto holds = std::make_shared<int>(round);
        const std::weak_ptr<int> watch = holds;
        std::atomic<int> onPool{0};
        const auto batch =
            pool.Post([&onPool] { onPool += TReaderPool::OnPoolThread(); }, 3, std::move(holds));
        ASSERT_TRUE(pool.Wait(batch, Forever));
        EXPECT_TRUE(watch.expired()) << round;
        EXPECT_EQ(onPool.load(), 3);
    }
}

TEST(ReaderPool, AThreadOfAnAbandonedBatchIsNotWaitedForAndOthersTakeItsPlace)
{
    auto pool = std::make_unique<TReaderPool>(1);
    std::atomic<bool> hold{true}, started{false};
    const auto stuck = pool->Post(
        [&] {
            started = true;
            while (hold.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        },
        1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!started.load()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no thread took the batch";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    pool->Withdraw(stuck, true);
    std::atomic<int> runs{0};
    const auto next = pool->Post([&runs] { ++runs; }, 1);
    EXPECT_TRUE(pool->Wait(next, Forever));
    EXPECT_EQ(runs.load(), 1);
    EXPECT_FALSE(pool->Shutdown()) << "the stuck thread was waited for";
    // It comes back now, and the destructor joins it.
    hold = false;
    pool.reset();
}

// Once told that no more work is coming, a thread ends when it finds the
// queue empty: those at work after their copy, those waiting at once. Work
// posted later still runs, on threads started for it.
TEST(ReaderPool, AfterEndIdleThreadsEveryThreadEndsOnceItFindsNoWork)
{
    TReaderPool pool(3);
    const auto threadsEnd = [&pool](const char* when) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (pool.Threads() > 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(pool.Threads(), 0u) << "threads still there a minute " << when;
    };
    // Two threads that wait for work when the call comes.
    std::atomic<int> runs{0};
    ASSERT_TRUE(pool.Wait(pool.Post([&runs] { ++runs; }, 2), Forever));
    ASSERT_GT(pool.Threads(), 0u);
    pool.EndIdleThreads();
    threadsEnd("after the call");
    // Three at work when their copies end.
    std::atomic<int> started{0};
    std::atomic<bool> hold{true};
    const auto held = pool.Post(
        [&] {
            ++started;
            while (hold.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        },
        3);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (started.load() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(started.load(), 3) << "the work did not start within a minute";
    EXPECT_EQ(pool.Threads(), 3u) << "a thread at work ended";
    hold = false;
    EXPECT_TRUE(pool.Wait(held, Forever));
    threadsEnd("after the work");
    EXPECT_TRUE(pool.Shutdown());
}
