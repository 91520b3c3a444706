/*
 * Maps opaque handle values to shared objects in one mutex-guarded table, and keeps a last-error
 * code for each thread. Inserting stores a reference under a fresh number, looking up copies that
 * reference and closing drops it, so an object found before another thread closes its handle lives
 * until the finder lets go.
 */
#include "win/handles.h"

#include <mutex>
#include <unordered_map>

namespace {

thread_local DWORD lastError = 0;

struct HandleTable {
  std::mutex lock;
  std::unordered_map<uintptr_t, std::shared_ptr<platform::KernelObject>> objects;
  uintptr_t next = 0x100;
};

// Leaked on purpose: threads that are never joined may close handles while
// static destructors run at exit.
HandleTable& Table() {
  static HandleTable* table = new HandleTable;
  return *table;
}

}  // namespace

DWORD WINAPI GetLastError() { return lastError; }
void WINAPI SetLastError(DWORD code) { lastError = code; }

namespace platform {

HANDLE InsertHandle(std::shared_ptr<KernelObject> object) {
  HandleTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  uintptr_t value = table.next;
  // Values climb 0x100, 0x104, 0x108 and are not handed out again after removal, so a stale handle
  // finds nothing rather than a newer object.
  table.next += 4;
  table.objects.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

// A miss gives null and, unlike RemoveHandle, leaves the last error untouched.
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
  HandleTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  auto it = table.objects.find(reinterpret_cast<uintptr_t>(handle));
  return it == table.objects.end() ? nullptr : it->second;
}

bool RemoveHandle(HANDLE handle) {
  std::shared_ptr<KernelObject> doomed;  // destroyed outside the table's lock
  {
    HandleTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == table.objects.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    // If this is the last reference, the destructor runs after the inner block has released the
    // mutex, so it can close other handles without deadlocking.
    doomed = std::move(it->second);
    table.objects.erase(it);
  }
  return true;
}

}  // namespace platform

BOOL WINAPI CloseHandle(HANDLE handle) { return platform::RemoveHandle(handle) ? TRUE : FALSE; }
