#pragma once
// Anonymous private mappings on VirtualAlloc (see README.md): memory that
// starts on a page boundary and comes zeroed. File mappings are not offered.
#include <stddef.h>
#include <sys/types.h>

#define PROT_READ 1
#define PROT_WRITE 2
#define MAP_PRIVATE 2
#define MAP_ANONYMOUS 0x20
#define MAP_FAILED ((void*)-1)

#ifdef __cplusplus
extern "C" {
#endif
void* mmap(void* address, size_t length, int protection, int flags, int fd, off64_t offset);
int munmap(void* address, size_t length);
#ifdef __cplusplus
}
#endif
