// The history windows in a test: a user folder of its own with real
// per-user stores (SQLCipher), the data centre's own account, all six
// message types, the skin of the source tree, a UI thread, and a stand-in
// main window that records what the message box tells it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "SkinWindow.h"
#include "UiHarness.h"
#include "app/StringConvert.h"
#include "datacenter/DataCenter.h"
#include "localdb/ChatRecord.h"
#include "localdb/DBBuilder.h"
#include "localdb/SysMessage.h"
#include "tests/localdb/LocalDbTestSupport.h"
#include "tests/support/TestSupport.h"
#include "ui/main/UiMessages.h"

namespace historytest {

// Free functions build chat, order and notice records and write them through LocalDAL, while
// HistoryStoreTest prepares everything the windows need around each test. SetUp runs in a fixed
// order: stores, account, skin path, harness, then the owner window on the UI thread. Text and
// Visible read controls by way of ui->Get, so a test body can call them from its own thread. What
// the windows report to owner gathers in unreadChanged and opened for the test to compare.
constexpr wchar_t kOwn[] = L"waiter001";

// One stored chat message with one text part (and `pictures` after it).
inline CChatMsgRecord Message(const std::string& sid, const std::string& pin, int origin, const std::string& stamp,
                              const std::string& text, int fromUserType = 1,
                              const std::vector<std::string>& pictures = {}) {
  CChatMsgRecord record;
  // The parts below come from new and no caller here deletes them, so the record is marked as
  // their owner.
  record.ownsElements = true;
  record.sid = sid;
  record.pin = pin;
  record.stamp = stamp;
  record.msgHaveFlag = origin;
  record.messageType = fromUserType == 1 ? 0 : 2;
  record.fromUserType = fromUserType;
  record.flag = 1;
  auto* element = new TextEle;
  element->content = text;
  record.elements.push_back(element);
  for (const std::string& path : pictures) {
    auto* picture = new ImageEle;
    picture->content = path;
    record.elements.push_back(picture);
  }
  return record;
}

// An unread message left for the waiter (kind 1 or 3).
inline void LeaveMessage(const std::string& pin, const std::string& stamp, const std::string& text, int kind = 1) {
  CChatMsgRecord record = Message("sid-" + pin, pin, 0, stamp, text);
  // Message() has just set type 0 and flag 1. Both are overwritten before the row is stored, or it
  // would not be an unread message of the wanted kind.
  record.messageType = kind;
  record.flag = 0;
  ASSERT_EQ(LocalDAL::CChatRecord::AddMessage(record), 0);
}

inline void Order(int type, const std::wstring& id, const std::wstring& stamp, int flag = 0) {
  COrderMessageRecord order;
  order.type = type;
  order.orderId = id;
  order.content = L"订单" + id;
  order.createtime = stamp;
  order.flag = flag;
  ASSERT_EQ(LocalDAL::CSysMessage::AddOrderMessage(order), 0);
}

inline void Notice(const std::wstring& title, const std::wstring& summary, const std::wstring& stamp, int flag = 0) {
  CSysMessageRecord notice;
  notice.title = title;
  notice.summary = summary;
  notice.createtime = stamp;
  notice.flag = flag;
  ASSERT_EQ(LocalDAL::CSysMessage::AddMessage(notice), 0);
}

class HistoryStoreTest : public localdbtest::UserDbTest {
 protected:
  void SetUp() override {
    UserDbTest::SetUp();
    CDataCenter& center = CDataCenter::Instance();
    {
      // The inner block releases dataLock before the calls that follow.
      std::lock_guard<std::mutex> guard(center.dataLock);
      center.accountPin = kOwn;
    }
    // Account types 1 and 2 get all six message types.
    center.accountType = 1;
    // Gives the same type as center.accountType above. The source is static, so TearDown resets it
    // for the next test.
    LocalDAL::CDBBuilder::SetAccountTypeSource([] { return 1; });
    Trostel::CPaintManagerUI::SetInstancePath(
        Trostel::CDuiString((Utf8ToWide(testsupport::SourceDir()) + L"/").c_str()));
    ui = std::make_unique<trostel_test::UiHarness>();
    // A window belongs to the thread that creates it, so the owner is opened inside Run and its
    // handler runs on that thread.
    ui->Run([this] {
      owner = trostel_test::SkinWindow::Open(L"<Window size=\"300,200\"><VerticalLayout/></Window>", nullptr, false,
                                            L"MainStandIn");
      owner->onMessage = [this](UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_UNREAD_CHANGED) ++unreadChanged;
        if (message == WM_ASSIST_OPEN_CHAT)
          opened.push_back(reinterpret_cast<LPCWSTR>(wParam) + std::wstring(L"/") + std::to_wstring(lParam));
        return false;
      };
    });
  }
  void TearDown() override {
    // GoogleTest calls TearDown even when SetUp was skipped or failed, and ui is then still null.
    if (ui) ui->DestroyAllWindows();
    ui.reset();
    CDataCenter::Instance().windowMap.clear();
    LocalDAL::CDBBuilder::SetAccountTypeSource(nullptr);
    UserDbTest::TearDown();
  }

  std::wstring Text(Trostel::CPaintManagerUI* pm, LPCTSTR name) {
    return ui->Get<std::wstring>([&] {
      Trostel::CControlUI* control = pm->FindControl(name);
      return control ? control->GetText().str() : std::wstring(L"<none>");
    });
  }
  // A control that is not found counts as not visible, so a misspelt name also gives false.
  bool Visible(Trostel::CPaintManagerUI* pm, LPCTSTR name) {
    return ui->Get<bool>([&] {
      Trostel::CControlUI* control = pm->FindControl(name);
      return control && control->IsVisible();
    });
  }

  std::unique_ptr<trostel_test::UiHarness> ui;
  trostel_test::SkinWindow* owner = nullptr;
  int unreadChanged = 0;
  std::vector<std::wstring> opened;
};

}  // namespace historytest
