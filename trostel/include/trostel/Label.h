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

 protected:
  static bool SetWordBreakAttribute(CLabelUI& control, LPCTSTR value);

 public:

 protected:
  const TFontInfo* Font() const;

  UINT m_uTextStyle = DT_VCENTER | DT_SINGLELINE;
  DWORD m_dwTextColor = 0;
  DWORD m_dwDisabledTextColor = 0;
  int m_iFont = -1;
  RECT m_rcTextPadding{0, 0, 0, 0};
  bool m_bShowHtml = false;
  bool m_bAutoCalcWidth = false;
  mutable bool m_bHtmlValid = false;
  mutable THtmlText m_html;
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
  void DoEvent(TEventUI& event) override;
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

  LPCTSTR GetNormalImage() const { return m_sNormalImage; }
  void SetNormalImage(LPCTSTR image);
  LPCTSTR GetHotImage() const { return m_sHotImage; }
  void SetHotImage(LPCTSTR image);
  LPCTSTR GetPushedImage() const { return m_sPushedImage; }
  void SetPushedImage(LPCTSTR image);
  LPCTSTR GetFocusedImage() const { return m_sFocusedImage; }
  void SetFocusedImage(LPCTSTR image);
  LPCTSTR GetDisabledImage() const { return m_sDisabledImage; }
  void SetDisabledImage(LPCTSTR image);
  void SetHotTextColor(DWORD color) { m_dwHotTextColor = color; }
  DWORD GetHotTextColor() const { return m_dwHotTextColor; }
  bool IsHot() const { return m_bHot; }
  bool IsPushed() const { return m_bPushed; }

 protected:
  CDuiString m_sNormalImage, m_sHotImage, m_sPushedImage, m_sFocusedImage, m_sDisabledImage;
  DWORD m_dwHotTextColor = 0;
  DWORD m_dwPushedTextColor = 0;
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

 protected:
  CDuiString m_sGroupName;
  CDuiString m_sSelectedImage;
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
  void SetHorizontal(bool horizontal = true) { m_bHorizontal = horizontal; }
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;
  static const CAttributeTable<CProgressUI>& GetAttributeTable();

 private:
  bool m_bHorizontal = true;
  int m_nMin = 0;
  int m_nMax = 100;
  int m_nValue = 0;
};

}  // namespace Trostel

#include "trostel/Edit.h"
