/*
 * Wraps a system mutex handle; without one, Lock returns WAIT_FAILED and Unlock does nothing.
 */
#include "app/MyLock.h"

Mutex::Mutex(const std::wstring& name) : handle_(CreateMutexW(nullptr, FALSE, name.c_str())) {}

Mutex::~Mutex() {
  if (handle_) CloseHandle(handle_);
}

DWORD Mutex::Lock() { return handle_ ? WaitForSingleObject(handle_, INFINITE) : WAIT_FAILED; }

void Mutex::Unlock() {
  if (handle_) ReleaseMutex(handle_);
}
