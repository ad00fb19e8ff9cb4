// Threads on the table of system calls.
#include "sys/Threads.h"

#include "sys/SysCalls.h"

bool ThreadStart(TThreadId& thread, void (*body)(void*), void* argument, std::size_t stackBytes)
{
    return SysCalls.StartThread(thread, body, argument, stackBytes);
}
