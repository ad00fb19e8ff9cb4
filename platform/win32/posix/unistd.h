#pragma once
// The C runtime's unistd.h, plus pread (see README.md).
#include_next <unistd.h>

#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif
// Reads up to count bytes at offset without regard to the file position.
ssize_t pread(int fd, void* buffer, size_t count, off64_t offset);
#ifdef __cplusplus
}
#endif
