// Locks that work across processes: an interface, its implementation on a
// named system mutex, and a scope guard.
#pragma once

#include <string>

#include "windows.h"

class IMyLock {
 public:
  virtual ~IMyLock() = default;
  virtual DWORD Lock() = 0;
  virtual void Unlock() = 0;
};

// A named mutex, created (not owned) at construction. Recursive for the
// owning thread; a mutex left by a crashed holder goes to the next waiter.
class Mutex : public IMyLock {
 public:
  explicit Mutex(const std::wstring& name);
  ~Mutex() override;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  // Waits without a time limit; the wait result (WAIT_ABANDONED counts as
  // acquired).
  DWORD Lock() override;
  void Unlock() override;

 private:
  HANDLE handle_;
};

// Takes the lock for the life of the scope, also when it is left by an
// exception.
class CMyLockGuard {
 public:
  explicit CMyLockGuard(IMyLock* lock) : lock_(lock) {
    if (lock_) lock_->Lock();
  }
  ~CMyLockGuard() {
    if (lock_) lock_->Unlock();
  }
  CMyLockGuard(const CMyLockGuard&) = delete;
  CMyLockGuard& operator=(const CMyLockGuard&) = delete;

 private:
  IMyLock* lock_;
};
