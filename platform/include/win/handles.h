// The table of kernel-object handles shared by every area of the layer.
// Each kind of object (event, thread, file, ...) derives from KernelObject;
// CloseHandle drops the table's reference, and the object goes when the last
// user (a waiting thread, say) lets go of it. Handle values are never reused.
#pragma once

#include "win/types.h"

#include <memory>

namespace platform {

struct KernelObject {
  virtual ~KernelObject() = default;
};

HANDLE InsertHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);
// Removes the handle; false (ERROR_INVALID_HANDLE) when it was not open.
bool RemoveHandle(HANDLE handle);

template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(LookupHandle(handle));
}

}  // namespace platform

BOOL WINAPI CloseHandle(HANDLE handle);
