/*
 * Gives free heap memory back to the system when both limits are -1; other limits change nothing.
 */
#include <malloc.h>

#include "win/kernel.h"
#include "win/memory.h"

BOOL WINAPI SetProcessWorkingSetSize(HANDLE process, SIZE_T minimum, SIZE_T maximum) {
  if (process != GetCurrentProcess()) return FALSE;
  if (minimum == static_cast<SIZE_T>(-1) && maximum == static_cast<SIZE_T>(-1)) malloc_trim(0);
  return TRUE;
}
