/*
 * Services the filter imports from the host's utility library: movable memory
 * blocks and the global option query. The filter links against the library
 * that defines them and finds it in its own directory.
 */
#ifndef SDCFILTER_HOST_SERVICES_H
#define SDCFILTER_HOST_SERVICES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A movable block. A handle is not an address: lock it to get one. */
typedef struct HostBlock* HostBlockHandle;

/* Returns a new block of size bytes (contents undefined), or null. */
HostBlockHandle SYSNativeAlloc(uint32_t size);
/* Returns the block's address, valid until the matching unlock. Locks count. */
void* SYSNativeLock(HostBlockHandle handle);
int32_t SYSNativeUnlock(HostBlockHandle handle);
/* MUST be called on an unlocked block. */
int32_t SYSNativeFree(HostBlockHandle handle);
/* Resizes an unlocked block, keeping its contents; the block may move and the
 * returned handle replaces the old one. Null on failure (the old block stays). */
HostBlockHandle SYSNativeReAlloc(HostBlockHandle handle, uint32_t size);

/* Copies the option's value into buffer (at most *size bytes, *size updated).
 * Returns 0 when the option is set. */
int32_t UTGetGlobalOption(uint32_t option, void* buffer, uint32_t* size);

#ifdef __cplusplus
}
#endif

#endif
