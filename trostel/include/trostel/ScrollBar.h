// The skinned scroll bar of containers: two line buttons (each may be
// hidden), the track and the thumb, each with an image and a colour per
// state. A container with vscrollbar or hscrollbar makes one, styled by the
// window's "VScrollBar"/"HScrollBar" defaults and its own
// "vscrollbarstyle"/"hscrollbarstyle"; the bar scrolls its owner and the
// owner keeps the bar in step with its range and position.
//
// Threads: UI thread only (the thread that created the control's window).
#pragma once

#include "trostel/Control.h"

namespace Trostel {

class CContainerUI;

class UILIB_API CScrollBarUI : public CControlUI {
 public:
  CScrollBarUI();
  ~CScrollBarUI() override;
  LPCTSTR GetClass() const override { return L"ScrollBarUI"; }
  LPVOID GetInterface(LPCTSTR name) override;

  CContainerUI* GetOwner() const { return m_pOwner; }
  void SetOwner(CContainerUI* owner) { m_pOwner = owner; }

  bool IsHorizontal() const { return m_bHorizontal; }
  void SetHorizontal(bool horizontal = true);
  int GetScrollRange() const { return m_nRange; }
  void SetScrollRange(int range);
  int GetScrollPos() const { return m_nScrollPos; }
  // Moves the thumb only; the owner is told by the bar's own input.
  void SetScrollPos(int pos);
  // Pixels of one line button click; 0 means the owner's default line.
  int GetLineSize() const { return m_nLineSize; }
  void SetLineSize(int size) { m_nLineSize = size > 0 ? size : 0; }
  bool GetShowButton1() const { return m_bShowButton1; }
  void SetShowButton1(bool show);
  bool GetShowButton2() const { return m_bShowButton2; }
  void SetShowButton2(bool show);
  // Thickness across the bar (its fixed width or height, else the default).
  int GetThickness() const;
  static constexpr int kDefaultThickness = 9;
  // Button repeat and track paging, while the button stays down.
  static constexpr UINT kRepeatTimerId = 0x5C11;
  static constexpr UINT kRepeatFirstDelay = 300;
  static constexpr UINT kRepeatDelay = 50;

  // Where the parts are now (window coordinates; empty when hidden).
  RECT GetButton1Rect() const { return m_rcButton1; }
  RECT GetButton2Rect() const { return m_rcButton2; }
  RECT GetThumbRect() const { return m_rcThumb; }
  RECT GetTrackRect() const;
  bool IsThumbDragging() const { return (m_uThumbState & kPushed) != 0; }

  void SetPos(RECT rc, bool needInvalidate = true) override;
  void DoEvent(TEventUI& event) override;
  void SetVisible(bool visible = true) override;
  void SetEnabled(bool enable = true) override;
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;
  static const CAttributeTable<CScrollBarUI>& GetAttributeTable();

  void DoPaint(HDC hDC, const RECT& rcPaint) override;
  void PaintBk(HDC hDC);
  void PaintButton1(HDC hDC);
  void PaintButton2(HDC hDC);
  void PaintRail(HDC hDC);
  void PaintThumb(HDC hDC);

  // A part's look per state: images (attribute strings) and solid colours.
  struct TPartLook {
    CDuiString normalImage, hotImage, pushedImage, disabledImage;
    DWORD normalColor = 0, hotColor = 0, pushedColor = 0, disabledColor = 0;
  };

 private:
  // Events, one handler a row of DoEvent's table.
  bool OnIgnoredEvent(TEventUI& event);
  bool OnButtonDownEvent(TEventUI& event);
  bool OnButtonUpEvent(TEventUI& event);
  bool OnMouseMoveEvent(TEventUI& event);
  bool OnMouseEnterEvent(TEventUI& event);
  bool OnMouseLeaveEvent(TEventUI& event);
  bool OnTimerEvent(TEventUI& event);
  bool OnScrollWheelEvent(TEventUI& event);
  void PressPart(int part, POINT at);
  void DragThumb(POINT at);

  static constexpr UINT kHot = 1;
  static constexpr UINT kPushed = 2;
  // Lays the parts out from the rectangle, range and position.
  void Arrange();
  void InvalidateBar();
  void ScrollOwnerTo(int pos);
  void LineBy(int direction);
  void PageBy(int direction);
  // Which part is under the point: 1 button1, 2 button2, 3 thumb, 4 track
  // before the thumb, 5 track after it, 0 none.
  int PartAt(POINT pt) const;
  void PaintPart(HDC hDC, const RECT& rc, const TPartLook& look, UINT state);
  void StopRepeat();

  CContainerUI* m_pOwner = nullptr;
  bool m_bHorizontal = false;
  int m_nRange = 0;
  int m_nScrollPos = 0;
  int m_nLineSize = 0;
  bool m_bShowButton1 = true;
  bool m_bShowButton2 = true;
  RECT m_rcButton1{0, 0, 0, 0};
  RECT m_rcButton2{0, 0, 0, 0};
  RECT m_rcThumb{0, 0, 0, 0};
  UINT m_uButton1State = 0;
  UINT m_uButton2State = 0;
  UINT m_uThumbState = 0;
  UINT m_uBkState = 0;
  // While the mouse holds a part down: what repeats, and the drag origin.
  int m_iRepeatPart = 0;
  bool m_bRepeatFast = false;
  POINT m_ptDragStart{0, 0};
  int m_nDragStartPos = 0;
  POINT m_ptLastMouse{0, 0};
  TPartLook m_button1, m_button2, m_thumb, m_rail, m_bk;
};

}  // namespace Trostel
