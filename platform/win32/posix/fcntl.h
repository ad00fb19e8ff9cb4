#pragma once
// The C runtime's fcntl.h, plus posix_fadvise and the file-status part of
// fcntl (see README.md).
#include_next <fcntl.h>

#include <sys/types.h>

#define POSIX_FADV_NORMAL 0
#define POSIX_FADV_RANDOM 1
#define POSIX_FADV_SEQUENTIAL 2
#define POSIX_FADV_WILLNEED 3
#define POSIX_FADV_DONTNEED 4
#define POSIX_FADV_NOREUSE 5

#define F_GETFL 3
#define F_SETFL 4
#ifndef O_NONBLOCK
#define O_NONBLOCK 0x4000
#endif

#ifdef __cplusplus
extern "C" {
#endif
int posix_fadvise(int fd, off64_t offset, off64_t length, int advice);
// F_GETFL and F_SETFL only. Reads of a file on disk never wait for data on
// Windows, so the non-blocking flag is taken and has no effect.
int fcntl(int fd, int command, ...);
#ifdef __cplusplus
}
#endif
