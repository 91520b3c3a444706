// How a picker hands its choice back to the window that opened it.
#pragma once

#include <windows.h>

class ISetOption {
 public:
  // The colour picker passes an ARGB value (0xFF000000 is opaque black);
  // a window that keeps a COLORREF takes the low 24 bits with red and blue
  // exchanged.
  virtual void SetOption(DWORD value) = 0;

 protected:
  ~ISetOption() = default;
};
