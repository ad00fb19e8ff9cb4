#pragma once
// Internal to sys/ (and its test-only fault library): the system calls the
// layer makes, one pointer each. Every call of the layer goes through this
// table, which holds the real calls; the retries and checks around them are
// the layer's own, the same on every system. Tests put calls that fail, come
// back short or are interrupted in their place (sys/testing/SysFaults.h);
// the product never changes the table.
#include <cstddef>
#include <cstdint>

#include "sys/Files.h"

struct TThreadId;

struct TSysCalls {
    // Opens a regular file read-only, never blocking on it; -1 with errno
    // (0 for what is not a regular file).
    THandle (*Open)(const char* path);
    // Opens a named path read only, never waiting (FileOpenNamed); fills
    // named but for its Outcome: -1 with errno.
    THandle (*OpenNamed)(const char* path, TNamedFile& named);
    // Opens a small file of the kernel's (under /proc or /sys) read-only;
    // -1 with errno.
    THandle (*OpenSystemFile)(const char* path);
    // One read; -1 with errno (EINTR: interrupted, to be asked again).
    std::int64_t (*Read)(THandle handle, void* buffer, std::size_t count);
    std::int64_t (*ReadAt)(THandle handle, void* buffer, std::size_t count, std::uint64_t offset);
    // The new position, or -1 with errno.
    std::int64_t (*Seek)(THandle handle, std::int64_t offset, int origin);
    int (*Close)(THandle handle);
    // Zeroed, page-aligned memory of bytes (a multiple of the page size);
    // null with errno when none can be had.
    void* (*MapPages)(std::size_t bytes);
    void (*UnmapPages)(void* data, std::size_t bytes);
    // Starts body(argument) on a new joinable thread with a stack of
    // stackBytes; false with errno when no thread can be had.
    bool (*StartThread)(TThreadId& thread, void (*body)(void*), void* argument,
                        std::size_t stackBytes);
};

// The table in use: the real calls unless a test changed them.
extern TSysCalls SysCalls;
