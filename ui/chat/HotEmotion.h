// The strip of fifteen favourite emoticons under the workbench's input box.
// A click hands the picture's full path to the owner window as
// WM_INSERT_IMAGE (wParam 1). Drawn once per position into a memory bitmap;
// hovering only copies it and frames one cell.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <trostel/UIlib.h>

#include "ui/chat/EmotionPicture.h"

class CHotEmotion : public Trostel::CControlUI, public Trostel::INotifyUI {
 public:
  static constexpr int kStripWidth = 520;
  static constexpr int kStripHeight = 26;
  static constexpr int kCellWidth = 26;
  static constexpr int kCount = 15;
  static const wchar_t* const kNames[kCount];

  CHotEmotion(HWND owner, Trostel::CPaintManagerUI* manager);
  ~CHotEmotion() override;

  LPCTSTR GetClass() const override { return L"HotEmotionUI"; }
  // Layout and the workbench place the strip; each new place redraws it.
  void SetPos(RECT rc, bool needInvalidate = true) override;
  void SetStripPos(int left, int top, int right, int bottom);
  void DoPaint(HDC hDC, const RECT& rcPaint) override;
  void DoEvent(Trostel::TEventUI& event) override;
  void Notify(Trostel::TNotifyUI&) override {}

  int HoverIndex() const { return m_hover; }
  // The index under a point of the owner's client area, -1 for none.
  int IndexAt(POINT pt) const;
  const std::wstring& PathOf(int index) const { return m_paths.at(index); }
  HDC ShownStrip() const { return m_shown->dc(); }

 private:
  void DrawClean();
  void Redraw();

  HWND m_owner;
  int m_originX = 0;
  int m_originY = 3;
  int m_hover = -1;
  int m_lastHover = -1;
  std::unique_ptr<CMemoryCanvas> m_clean;
  std::unique_ptr<CMemoryCanvas> m_shown;
  RECT m_strip{0, 0, 0, 0};
  std::vector<std::unique_ptr<CEmotionPicture>> m_pictures;
  std::map<int, std::wstring> m_paths;
};
