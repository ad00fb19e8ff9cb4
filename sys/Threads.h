#pragma once
// Threads that are always joined: the system's own, started with a stack of
// a chosen size (the readers need little, and small stacks let more of them
// start under a limit on the address space).
#include <cstddef>
#include <cstdint>

struct TThreadId {
    std::uintptr_t Value = 0;
    // What the thread runs, kept here so that its start allocates and frees
    // nothing on the new thread (its first free would give it a heap of its
    // own, which costs more than a mid-sized file's reading).
    void (*Body)(void*) = nullptr;
    void* Argument = nullptr;
};

// Starts body(argument) on a thread of its own; false (errno set) when no
// thread can be had. thread must stay where it is until the thread ends.
bool ThreadStart(TThreadId& thread, void (*body)(void*), void* argument, std::size_t stackBytes);
// Waits for the thread to end and lets go of it.
void ThreadJoin(TThreadId& thread);
// Lets other threads run; async-signal-safe.
void ThreadYield();
