#pragma once
// The C runtime's unistd.h, plus pread and sysconf (see README.md).
#include_next <unistd.h>

#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif
// Reads up to count bytes at offset without regard to the file position.
ssize_t pread(int fd, void* buffer, size_t count, off64_t offset);
#define _SC_PAGESIZE 30
// _SC_PAGESIZE only: the system's page size.
long sysconf(int name);
#ifdef __cplusplus
}
#endif
