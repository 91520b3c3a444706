// Label, text, button, option, check box and progress (the edit is in
// Edit.h, included here).
//
// Threads: UI thread only (the thread that created the control's window);
// other threads reach a window through PostMessageW or SendMessageW.
#pragma once

#include "trostel/Control.h"
#include "trostel/ShowHtml.h"

namespace Trostel {

class UILIB_API CLabelUI : public CControlUI {
 public:
  LPCTSTR GetClass() const override { return L"LabelUI"; }
  LPVOID GetInterface(LPCTSTR name) override;
  void SetText(LPCTSTR text) override;

  void SetTextStyle(UINT style) { m_uTextStyle = style; Invalidate(); }
  UINT GetTextStyle() const { return m_uTextStyle; }
  void SetTextColor(DWORD color) { m_dwTextColor = color; Invalidate(); }
  DWORD GetTextColor() const { return m_dwTextColor; }
  void SetDisabledTextColor(DWORD color) { m_dwDisabledTextColor = color; Invalidate(); }
  DWORD GetDisabledTextColor() const { return m_dwDisabledTextColor; }
  void SetFont(int index) { m_iFont = index; NeedParentUpdate(); }
  int GetFont() const { return m_iFont; }
  RECT GetTextPadding() const { return m_rcTextPadding; }
  void SetTextPadding(RECT rc) { m_rcTextPadding = rc; NeedParentUpdate(); }
  bool IsShowHtml() const { return m_bShowHtml; }
  void SetShowHtml(bool showHtml = true);
  bool GetAutoCalcWidth() const { return m_bAutoCalcWidth; }
  void SetAutoCalcWidth(bool autoCalc) { m_bAutoCalcWidth = autoCalc; NeedParentUpdate(); }

  // The text as shown: with mark-up off, tags print as they stand.
  const THtmlText& GetHtml() const;
  CDuiString GetShownText() const;

  SIZE EstimateSize(SIZE available) override;
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;
  static const CAttributeTable<CLabelUI>& GetAttributeTable();
  void PaintText(HDC hDC) override;

 protected:
  static bool SetWordBreakAttribute(CLabelUI& control, LPCTSTR value);

 public:

 protected:
  const TFontInfo* Font() const;
  // The text in `color` inside the padded rectangle, as mark-up or plain.
  void DrawLabelText(HDC hDC, DWORD color);
  RECT TextRect() const;
  // The colour text is drawn in: the state's (if not 0), else the own one;
  // disabled controls use the disabled colour.
  DWORD ShownTextColor(DWORD stateColor) const;

  UINT m_uTextStyle = DT_VCENTER | DT_SINGLELINE;
  DWORD m_dwTextColor = 0;
  DWORD m_dwDisabledTextColor = 0;
  int m_iFont = -1;
  RECT m_rcTextPadding{0, 0, 0, 0};
  bool m_bShowHtml = false;
  bool m_bAutoCalcWidth = false;
  mutable bool m_bHtmlValid = false;
  mutable std::unique_ptr<THtmlText> m_pHtml;  // made when first asked for
};

// A label whose mark-up links ({a target}..{/a}) raise "link" with the
// link's index in wParam.
class UILIB_API CTextUI : public CLabelUI {
 public:
  CTextUI();
  LPCTSTR GetClass() const override { return L"TextUI"; }
  LPVOID GetInterface(LPCTSTR name) override;
  UINT GetControlFlags() const override;
  int GetLinkCount() const { return static_cast<int>(GetHtml().links.size()); }
  CDuiString GetLinkContent(int index) const;
  // Where link `index` is drawn (its first run), in window coordinates.
  RECT GetLinkRect(int index) const;
  // The link under the mouse (-1: none); it is drawn hot.
  int GetHotLink() const { return m_iHotLink; }
  void DoEvent(TEventUI& event) override;
  void SetText(LPCTSTR text) override;
  void SetPos(RECT rc, bool needInvalidate = true) override;
  void PaintText(HDC hDC) override;

 private:
  int LinkAt(POINT pt) const;
  int m_iHotLink = -1;
  // The link runs as last drawn, valid until the text or place changes.
  std::vector<std::pair<int, RECT>> m_drawnLinks;
  bool m_bLinksDrawn = false;
};

class UILIB_API CButtonUI : public CLabelUI {
 public:
  CButtonUI();
  LPCTSTR GetClass() const override { return L"ButtonUI"; }
  LPVOID GetInterface(LPCTSTR name) override;
  UINT GetControlFlags() const override;
  bool Activate() override;
  void SetEnabled(bool enable = true) override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;
  static const CAttributeTable<CButtonUI>& GetAttributeTable();

  LPCTSTR GetNormalImage() const { return StateImage(kNormalImage); }
  void SetNormalImage(LPCTSTR image);
  LPCTSTR GetHotImage() const { return StateImage(kHotImage); }
  void SetHotImage(LPCTSTR image);
  LPCTSTR GetPushedImage() const { return StateImage(kPushedImage); }
  void SetPushedImage(LPCTSTR image);
  LPCTSTR GetFocusedImage() const { return StateImage(kFocusedImage); }
  void SetFocusedImage(LPCTSTR image);
  LPCTSTR GetDisabledImage() const { return StateImage(kDisabledImage); }
  void SetDisabledImage(LPCTSTR image);
  void SetHotTextColor(DWORD color) { m_dwHotTextColor = color; }
  DWORD GetHotTextColor() const { return m_dwHotTextColor; }
  void SetPushedTextColor(DWORD color) { m_dwPushedTextColor = color; Invalidate(); }
  DWORD GetPushedTextColor() const { return m_dwPushedTextColor; }
  void SetFocusedTextColor(DWORD color) { m_dwFocusedTextColor = color; Invalidate(); }
  DWORD GetFocusedTextColor() const { return m_dwFocusedTextColor; }
  void SetHotBkColor(DWORD color) { m_dwHotBkColor = color; Invalidate(); }
  DWORD GetHotBkColor() const { return m_dwHotBkColor; }
  // Drawn over the state image (a frame over an avatar, say).
  LPCTSTR GetForeImage() const { return StateImage(kForeImage); }
  void SetForeImage(LPCTSTR image);
  LPCTSTR GetHotForeImage() const { return StateImage(kHotForeImage); }
  void SetHotForeImage(LPCTSTR image);
  bool IsHot() const { return m_bHot; }
  bool IsPushed() const { return m_bPushed; }
  void PaintBkColor(HDC hDC) override;
  void PaintStatusImage(HDC hDC) override;
  void PaintText(HDC hDC) override;

 protected:
  // The text colour for the state, 0 when the state has none.
  virtual DWORD StateTextColor() const;
  void PaintForeImage(HDC hDC);
  enum EStateImage { kNormalImage, kHotImage, kPushedImage, kFocusedImage, kDisabledImage, kForeImage, kHotForeImage };
  const CDuiString& StateImage(EStateImage which) const;
  void SetStateImage(EStateImage which, LPCTSTR image);
  // Only the images the button has: most have one or two of the seven, and a
  // long list holds thousands of buttons.
  std::vector<std::pair<EStateImage, CDuiString>> m_stateImages;
  DWORD m_dwHotTextColor = 0;
  DWORD m_dwPushedTextColor = 0;
  DWORD m_dwFocusedTextColor = 0;
  DWORD m_dwHotBkColor = 0;
  bool m_bHot = false;
  bool m_bPushed = false;
};

class UILIB_API COptionUI : public CButtonUI {
 public:
  ~COptionUI() override;
  LPCTSTR GetClass() const override { return L"OptionUI"; }
  LPVOID GetInterface(LPCTSTR name) override;
  void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;
  bool Activate() override;
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;
  static const CAttributeTable<COptionUI>& GetAttributeTable();

  LPCTSTR GetGroup() const { return m_sGroupName; }
  void SetGroup(LPCTSTR group);
  bool IsSelected() const { return m_bSelected; }
  // Selecting notifies "selectchanged" also when done by the program; other
  // options of the group are unselected.
  virtual void Selected(bool selected, bool triggerEvent = true);
  LPCTSTR GetSelectedImage() const { return m_sSelectedImage; }
  void SetSelectedImage(LPCTSTR image);
  LPCTSTR GetSelectedHotImage() const { return m_sSelectedHotImage; }
  void SetSelectedHotImage(LPCTSTR image);
  void SetSelectedTextColor(DWORD color) { m_dwSelectedTextColor = color; Invalidate(); }
  DWORD GetSelectedTextColor() const { return m_dwSelectedTextColor; }
  void SetSelectedBkColor(DWORD color) { m_dwSelectedBkColor = color; Invalidate(); }
  DWORD GetSelectedBkColor() const { return m_dwSelectedBkColor; }
  void PaintBkColor(HDC hDC) override;
  void PaintStatusImage(HDC hDC) override;

 protected:
  DWORD StateTextColor() const override;
  CDuiString m_sGroupName;
  CDuiString m_sSelectedImage;
  CDuiString m_sSelectedHotImage;
  DWORD m_dwSelectedTextColor = 0;
  DWORD m_dwSelectedBkColor = 0;
  bool m_bSelected = false;
};

class UILIB_API CCheckBoxUI : public COptionUI {
 public:
  LPCTSTR GetClass() const override { return L"CheckBoxUI"; }
  LPVOID GetInterface(LPCTSTR name) override;
  void SetCheck(bool check, bool triggerEvent = true) { Selected(check, triggerEvent); }
  bool GetCheck() const { return IsSelected(); }
};

class UILIB_API CProgressUI : public CLabelUI {
 public:
  LPCTSTR GetClass() const override { return L"ProgressUI"; }
  LPVOID GetInterface(LPCTSTR name) override;
  int GetMinValue() const { return m_nMin; }
  void SetMinValue(int value);
  int GetMaxValue() const { return m_nMax; }
  void SetMaxValue(int value);
  int GetValue() const { return m_nValue; }
  void SetValue(int value);
  bool IsHorizontal() const { return m_bHorizontal; }
  void SetHorizontal(bool horizontal = true) { m_bHorizontal = horizontal; Invalidate(); }
  // The bar, shown up to the value: from the left, or from the bottom.
  LPCTSTR GetForeImage() const { return m_sForeImage; }
  void SetForeImage(LPCTSTR image) { m_sForeImage = image; Invalidate(); }
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;
  static const CAttributeTable<CProgressUI>& GetAttributeTable();
  void PaintStatusImage(HDC hDC) override;

 private:
  CDuiString m_sForeImage;
  bool m_bHorizontal = true;
  int m_nMin = 0;
  int m_nMax = 100;
  int m_nValue = 0;
};

}  // namespace Trostel

#include "trostel/Edit.h"
