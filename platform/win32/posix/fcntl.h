#pragma once
// The C runtime's fcntl.h, plus posix_fadvise (see README.md).
#include_next <fcntl.h>

#include <sys/types.h>

#define POSIX_FADV_NORMAL 0
#define POSIX_FADV_RANDOM 1
#define POSIX_FADV_SEQUENTIAL 2
#define POSIX_FADV_WILLNEED 3
#define POSIX_FADV_DONTNEED 4
#define POSIX_FADV_NOREUSE 5

#ifdef __cplusplus
extern "C" {
#endif
int posix_fadvise(int fd, off64_t offset, off64_t length, int advice);
#ifdef __cplusplus
}
#endif
