// The personal card of the logged-in waiter or of another user, and the
// profile editor that checks the own nickname, e-mail and telephones and
// sends them as the waiter's business card. At most one of each exists.
#pragma once

#include <string>

#include <trostel/UIlib.h>

// What the card and the editor share: the skin folder, no zoom by a double
// click on the title bar, and the maximise and restore buttons that follow
// the zoom state.
class CCardWindowBase : public Trostel::WindowImplBase {
 public:
  Trostel::CDuiString GetSkinFolder() override { return L"skin\\"; }
  Trostel::UILIB_RESOURCETYPE GetResourceType() const override { return Trostel::UILIB_ZIP; }
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

 protected:
  // "minbtn", "BtnMax" and "restorebtn"; false for any other name.
  bool OnTitleButton(const Trostel::CDuiString& name);
  void SetControlText(LPCTSTR name, const std::wstring& text);
  void SetControlVisible(LPCTSTR name, bool visible);
  std::wstring ControlText(LPCTSTR name);
  // "lbDeparment": text and tool tip.
  void SetDepartment(const std::wstring& department);
};

// Closes itself with 1, or with 2 when another user's card has not arrived
// yet (the data centre reopens it when it does).
class CPersonalInfo : public CCardWindowBase {
 public:
  // Mode 0 opens left of the anchor, mode 1 right of it and closes itself
  // after six seconds.
  CPersonalInfo(int mode, const std::wstring& pin) : m_mode(mode), m_pin(pin) {}

  LPCTSTR GetWindowClassName() const override { return L"PersonalInfo WINDOW"; }
  Trostel::CDuiString GetSkinFile() override { return L"PersonalInfo.xml"; }
  void Notify(Trostel::TNotifyUI& msg) override;
  void OnClick(Trostel::TNotifyUI& msg) override;
  void OnFinalMessage(HWND hWnd) override;

  void Reset(int mode, const std::wstring& pin) {
    m_mode = mode;
    m_pin = pin;
  }
  void Fill();
  int Mode() const { return m_mode; }

  static CPersonalInfo* Current();

 private:
  void FillOther(const std::wstring& pin);
  void FillOwn(const std::wstring& pin);

  int m_mode;
  std::wstring m_pin;
};

class CPersonalInfoEdit : public CCardWindowBase {
 public:
  LPCTSTR GetWindowClassName() const override { return L"PersonalInfoEdit"; }
  Trostel::CDuiString GetSkinFile() override { return L"PersonalInfoEdit.xml"; }
  void Notify(Trostel::TNotifyUI& msg) override;
  void OnClick(Trostel::TNotifyUI& msg) override;
  void OnFinalMessage(HWND hWnd) override;

  static CPersonalInfoEdit* Current();

 private:
  void Fill();
  void Save();
};
// Shows the card of `pin` (empty: the own card) beside `anchor`.
void ShowPersonalCard(const std::wstring& pin, int mode, HWND anchor);
// Opens the profile editor, or brings the open one forward.
void ShowPersonalInfoEdit();

// The account-kind text of an account type of the login answer.
std::wstring AccountKindText(int accountType);
// The first refusal of the profile editor's checks, as its message box says
// it; empty when the input may be sent. The texts are trimmed already.
std::wstring CheckProfileInput(const std::wstring& nickname, const std::wstring& email, const std::wstring& landline,
                               const std::wstring& mobile);

// Where the editor's business card goes: the network layer, unless a test
// puts its own receiver in place (null restores the network layer).
struct BusinessCardFields {
  std::string nickName, name, pin, landline, email, avatar, mobile;
};
typedef void (*BusinessCardSender)(const BusinessCardFields& card);
void SetBusinessCardSender(BusinessCardSender sender);
