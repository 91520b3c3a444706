// Virtual memory of our Win32 layer over anonymous mappings.
#include "win/sysinfo.h"

#include <sys/mman.h>
#include <unistd.h>

#include <map>
#include <mutex>

namespace {

// munmap needs the length that VirtualFree is not given.
std::mutex regionsLock;
// Serves page allocations from mmap and remembers each length by its start address. VirtualAlloc
// adds the entry and VirtualFree takes it out; the map is shared by all threads, so both hold
// regionsLock while touching it.
std::map<void*, size_t>& Regions() {
  static auto* regions = new std::map<void*, size_t>();  // outlives late frees at exit
  return *regions;
}

// Protections not listed, executable ones included, give -1, which VirtualAlloc refuses.
int Protection(DWORD protect) {
  switch (protect) {
    case PAGE_NOACCESS: return PROT_NONE;
    case PAGE_READONLY: return PROT_READ;
    case PAGE_READWRITE: return PROT_READ | PROT_WRITE;
    default: return -1;
  }
}

}  // namespace

LPVOID WINAPI VirtualAlloc(LPVOID address, SIZE_T size, DWORD allocationType, DWORD protect) {
  if (address) {
    SetLastError(ERROR_INVALID_ADDRESS);
    return nullptr;
  }
  const int protection = Protection(protect);
  // At least one of MEM_COMMIT and MEM_RESERVE is required and no other flag is accepted; both
  // have the same effect here.
  if (size == 0 || protection < 0 || (allocationType & ~(MEM_COMMIT | MEM_RESERVE)) != 0 ||
      (allocationType & (MEM_COMMIT | MEM_RESERVE)) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  static const size_t page = size_t(sysconf(_SC_PAGESIZE));
  // Rounds up to whole pages: with pages of 4096, 5000 bytes become 8192.
  const size_t length = (size + page - 1) / page * page;
  void* memory = mmap(nullptr, length, protection, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(regionsLock);
  Regions()[memory] = length;
  return memory;
}

BOOL WINAPI VirtualFree(LPVOID address, SIZE_T size, DWORD freeType) {
  if (freeType != MEM_RELEASE || size != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  size_t length;
  {
    std::lock_guard<std::mutex> guard(regionsLock);
    auto it = Regions().find(address);
    if (it == Regions().end()) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
    length = it->second;
    // Erased before munmap: once unmapped, the address may be given to another thread, whose new
    // entry must not be removed.
    Regions().erase(it);
  }
  munmap(address, length);
  return TRUE;
}
