// The workbench with the quick-reply page and pop-up of this program, over a
// user store holding two groups, and readers of the page's rows and model.
#pragma once

#include <string>
#include <vector>

#include "app/StringConvert.h"
#include "localdb/FastReply.h"
#include "tests/ui_chat/WorkbenchFixture.h"
#include "ui/main/ListNode.h"
#include "ui/main/QuickReplyUI.h"
#include "ui/replies/FastReplyListWnd.h"
#include "ui/replies/QuickReplies.h"
#include "ui/replies/QuickReplySettingPage.h"

namespace replytest {

inline std::vector<CFastReplyGroupRecord> StoredGroups() {
  return {{1, L"问候", {{0, 11, L"您好，请问有什么可以帮您？"}, {0, 12, L"Hello, how can I help?"}}},
          {2, L"物流", {{0, 21, L"今天下单明天发货"}, {0, 22, L"say HELLO to the courier"}}}};
}

class ReplyWorkbenchTest : public workbenchtest::WorkbenchTest {
 protected:
  void SetUp() override {
    WorkbenchNeighbours neighbours;
    neighbours.quickReplyPage = &MakeQuickReplySettingPage;
    neighbours.quickReplyPopup = &MakeQuickReplyPopupWindow;
    SetWorkbenchNeighbours(neighbours);
    WorkbenchTest::SetUp();
    ASSERT_EQ(0, LocalDAL::CFastReply::AddFastReplyGroup(StoredGroups()));
  }
  void TearDown() override {
    WorkbenchTest::TearDown();
    SetWorkbenchNeighbours(WorkbenchNeighbours());
  }

  // The workbench opened with its quick-reply pane shown.
  bool OpenWithReplies() {
    if (!Open()) return false;
    ui->Run([this] {
      pm->FindControl(L"quickview")->SetVisible(true);
      ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    });
    ui->RunUntilIdle();
    return Page() != nullptr;
  }
  CQuickReplySettingPage* Page() {
    return ui->Get<CQuickReplySettingPage*>([this] { return PageOf(wb->ReplyPage()); });
  }
  CFastReplyListWnd* Popup() {
    return ui->Get<CFastReplyListWnd*>([this] { return WindowOf(wb->ReplyPopup()); });
  }
  Trostel::CQuickReplyUI* List() { return Page()->List(); }

  // The rows as "group" or "  phrase", with "(hidden)" for collapsed ones.
  std::vector<std::wstring> Rows() {
    return ui->Get<std::vector<std::wstring>>([this] {
      std::vector<std::wstring> rows;
      Trostel::CQuickReplyUI* list = Page()->List();
      for (int i = 0; i < list->GetCount(); ++i) {
        auto* node = reinterpret_cast<CListNode*>(list->GetItemAt(i)->GetTag());
        rows.push_back((node->data().folder ? L"" : L"  ") + node->data().text1 +
                       (list->GetItemAt(i)->IsVisible() ? L"" : L" (hidden)"));
      }
      return rows;
    });
  }
  // The model as "name:kind[phrase:kind,...]" per group, joined by "; ".
  std::string Model() {
    return ui->Get<std::string>([this] {
      std::string text;
      for (const CFastReplyGroup& group : Page()->Model().Groups()) {
        if (!text.empty()) text += "; ";
        text += group.name + ":" + std::to_string(group.ChangeType) + "[";
        for (size_t i = 0; i < group.msgList.size(); ++i)
          text += (i ? "," : "") + group.msgList[i].message + ":" + std::to_string(group.msgList[i].ChangeType);
        text += "]";
      }
      return text;
    });
  }
  // The node of the row whose text is `text`.
  CListNode* Node(const std::wstring& text) {
    return ui->Get<CListNode*>([this, text]() -> CListNode* {
      Trostel::CQuickReplyUI* list = Page()->List();
      for (int i = 0; i < list->GetCount(); ++i) {
        auto* node = reinterpret_cast<CListNode*>(list->GetItemAt(i)->GetTag());
        if (node->data().text1 == text) return node;
      }
      return nullptr;
    });
  }
  // Clicks a control of `manager` from a posted task, for clicks that open
  // a modal loop.
  void ClickLater(Trostel::CPaintManagerUI* manager, LPCTSTR name) {
    ui->Post([manager, name] { manager->SendNotify(manager->FindControl(name), DUI_MSGTYPE_CLICK, 0, 0); });
  }
  // The text of the message box open now, waiting for it; then closes it.
  std::wstring AnswerBox(LPCTSTR button = L"btnOne") {
    Trostel::CPaintManagerUI* box = ui->WaitForWindow(L"CKwMessageBox");
    if (!box) return L"<no box>";
    ui->RunUntilIdle();
    std::wstring text = ui->Get<std::wstring>([box] {
      Trostel::CControlUI* content = box->FindControl(L"TextUI_Content");
      return content ? content->GetText().str() : std::wstring(L"<no text>");
    });
    ui->Click(box, button);
    ui->RunUntilIdle();
    return text;
  }
  // Opens the row menu of `node` as a right click does.
  Trostel::CMenuWnd* RowMenu(CListNode* node) {
    ui->Run([this, node] {
      Trostel::TNotifyUI msg;
      msg.sType = DUI_MSGTYPE_ITEMRCLICK;
      msg.pSender = node->row();
      const RECT rc = node->row()->GetPos();
      msg.ptMouse = POINT{rc.left + 20, rc.top + 5};
      Page()->OnItemMenu(msg);
    });
    return ui->WaitForMenu();
  }
};

}  // namespace replytest
