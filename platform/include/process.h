// The C runtime's thread start and end, over the layer's threads.
#pragma once

#include "win/kernel.h"

// Returns the thread handle (0 on failure, errno set); close it with CloseHandle.
uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned(__stdcall* start)(void*), void* argument,
                         unsigned initFlag, unsigned* threadId);
[[noreturn]] void _endthreadex(unsigned exitCode);
