/*
 * Connects a window to its object: Proc stores the pointer at WM_NCCREATE, then offers each
 * message to OnMessage first. Painting, Esc and the teardown are handled here only when OnMessage
 * returns false. Create sends WM_INITDIALOG itself, since CreateWindowExW does not.
 */
#include "CaptureDialog.h"

#include "CaptureState.h"

namespace {

const wchar_t kDialogClass[] = L"CapvikDialog";

void PaintBackground(HWND hwnd) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(hwnd, &paint);
  if (!dc) return;
  RECT client;
  GetClientRect(hwnd, &client);
  HBRUSH frame = CreateSolidBrush(RGB(190, 178, 175));
  FillRect(dc, &client, frame);
  DeleteObject(frame);
  // One pixel smaller on each side, so the colour filled first remains as a border.
  RECT inner{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
  HBRUSH fill = CreateSolidBrush(CaptureDialogBackground());
  FillRect(dc, &inner, fill);
  DeleteObject(fill);
  EndPaint(hwnd, &paint);
}

}  // namespace

HWND CCaptureDialog::Create(HWND parent, DWORD style, DWORD exStyle, int x, int y, int width, int height) {
  RegisterCaptureClass(kDialogClass, Proc, IDC_ARROW);
  HWND hwnd = CreateWindowExW(exStyle, kDialogClass, L"", style, x, y, width, height, parent, nullptr, State().instance,
                              this);
  if (hwnd) SendMessageW(hwnd, WM_INITDIALOG, 0, 0);
  return hwnd;
}

LRESULT CALLBACK CCaptureDialog::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<CCaptureDialog*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (message == WM_NCCREATE) {
    self = static_cast<CCaptureDialog*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    // Set before CreateWindowExW returns, so that OnMessage can already use m_hWnd for messages
    // sent during creation.
    self->m_hWnd = hwnd;
  }
  if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
  LRESULT result = 0;
  // An override must return false for WM_NCDESTROY, or the pointers below are not cleared.
  if (self->OnMessage(message, wParam, lParam, &result)) return result;
  switch (message) {
    case WM_PAINT:
      PaintBackground(hwnd);
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) self->OnCancel();
      return 0;
    case WM_NCDESTROY:
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      if (self->m_hWnd == hwnd) self->m_hWnd = nullptr;
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}
