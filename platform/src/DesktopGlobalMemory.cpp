// Global memory blocks: handles that GlobalLock maps to their bytes. Every
// handle handed out is known, so a bad one is refused rather than followed.
#include "WindowsInternal.h"

#include <memory>
#include <mutex>
#include <unordered_map>

using namespace platform::detail;

namespace {

// Keeps a process-wide table of memory blocks, keyed by handle. A handle is the address of the
// block's record, not of its bytes, so the bytes are reached through GlobalLock. Locking,
// unlocking, sizing and freeing look the handle up under one mutex before they touch the record.
struct GlobalBlock {
  std::unique_ptr<BYTE[]> bytes;
  SIZE_T size = 0;
  int locks = 0;
};

struct GlobalTable {
  std::mutex lock;
  std::unordered_map<HGLOBAL, std::unique_ptr<GlobalBlock>> blocks;
};

GlobalTable& Globals() {
  static auto* table = new GlobalTable;  // leaked: clipboard data may outlive statics
  return *table;
}

GlobalBlock* FindBlockLocked(HGLOBAL memory) {
  auto it = Globals().blocks.find(memory);
  return it == Globals().blocks.end() ? nullptr : it->second.get();
}

}  // namespace

HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes) {
  if (flags & ~UINT(GMEM_MOVEABLE | GMEM_ZEROINIT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto block = std::make_unique<GlobalBlock>();
  // The trailing parentheses zero the bytes even without GMEM_ZEROINIT. A request for 0 bytes
  // still gets one, so GlobalLock has an address to return while GlobalSize reports 0.
  block->bytes.reset(new (std::nothrow) BYTE[std::max<SIZE_T>(bytes, 1)]());
  if (!block->bytes) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  block->size = bytes;
  HGLOBAL handle = block.get();
  std::lock_guard<std::mutex> guard(Globals().lock);
  Globals().blocks.emplace(handle, std::move(block));
  return handle;
}

LPVOID WINAPI GlobalLock(HGLOBAL memory) {
  std::lock_guard<std::mutex> guard(Globals().lock);
  GlobalBlock* block = FindBlockLocked(memory);
  if (!block) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  ++block->locks;
  return block->bytes.get();
}

BOOL WINAPI GlobalUnlock(HGLOBAL memory) {
  std::lock_guard<std::mutex> guard(Globals().lock);
  GlobalBlock* block = FindBlockLocked(memory);
  if (!block) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (block->locks > 0) --block->locks;
  // Tells a FALSE for a block that is no longer locked from one for a bad handle: after two locks,
  // the first unlock gives TRUE, the second FALSE with ERROR_SUCCESS.
  SetLastError(ERROR_SUCCESS);
  return block->locks > 0 ? TRUE : FALSE;
}

SIZE_T WINAPI GlobalSize(HGLOBAL memory) {
  std::lock_guard<std::mutex> guard(Globals().lock);
  GlobalBlock* block = FindBlockLocked(memory);
  if (!block) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return block->size;
}

HGLOBAL WINAPI GlobalFree(HGLOBAL memory) {
  if (!memory) return nullptr;
  // Declared before the guard, so it is destroyed after the mutex is released and the bytes are
  // freed outside the lock.
  std::unique_ptr<GlobalBlock> block;
  std::lock_guard<std::mutex> guard(Globals().lock);
  auto it = Globals().blocks.find(memory);
  if (it == Globals().blocks.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return memory;
  }
  block = std::move(it->second);
  Globals().blocks.erase(it);
  return nullptr;
}
