/* A software smart card behind a C interface. It is a stand-in and protects no key. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#if !defined(_WIN32)
#define SOFTCARD_API __attribute__((visibility("default")))
#elif defined(SOFTCARD_BUILDING)
#define SOFTCARD_API __declspec(dllexport)
#else
#define SOFTCARD_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SoftCard SoftCard;

/* A factory-fresh card. soPin is in card form, padded with 0xFF. capability is the second
   applet's capability byte, 0 to 3; -1 makes a card without that applet. Null on failure. */
SOFTCARD_API SoftCard* SoftCardCreate(const uint8_t soPin[8], int capability, uint32_t memoryBytes);

SOFTCARD_API void SoftCardDestroy(SoftCard* card);

/* Power cycle: forgets verified references, chains and selections; keeps the files. */
SOFTCARD_API void SoftCardReset(SoftCard* card);

/* One APDU in; data, SW1 and SW2 out. Returns the length of the answer, or 0 if there is none
   because the process ran out of memory. */
SOFTCARD_API size_t SoftCardExchange(SoftCard* card, const uint8_t* command, size_t length,
                                     uint8_t answer[258]);

#ifdef __cplusplus
}
#endif
