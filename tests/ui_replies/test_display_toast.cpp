// The toast on a real display (a private Xvfb) with the pointer moved by
// XTest: every kind as a picture compared with goldens/, the pointer resting
// on it keeps it, and it fades out a second after the pointer leaves.
#include "NotifyFixture.h"
#include "Snapshot.h"
#include "Xvfb.h"
#include "XvfbEnvironment.h"

using namespace notifytest;

namespace {

testsupport::XvfbEnvironment* const theDisplay = testsupport::UseXvfb();

std::string Golden(const std::string& name) {
  return testsupport::SourceDir() + "/tests/ui_replies/goldens/" + name;
}

class ToastOnDisplay : public NotifyTest {
 protected:
  // Five seconds pass in half a second.
  ToastOnDisplay() : NotifyTest(10.0) {}
  void SetUp() override {
    if (!testsupport::XvfbServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(theDisplay->ok);
    NotifyTest::SetUp();
    x = std::make_unique<testsupport::XClient>();
    ASSERT_TRUE(x->ok());
  }
  HWND Show(int kind, const std::wstring& text = L"") {
    ui->Run([&] { ShowMessageToast(kind, main->GetHWND(), text); });
    ui->RunUntilIdle();
    return ui->Get<HWND>([] { return g_messageToast->GetHWND(); });
  }
  void Snap(HWND window, const std::string& name) {
    ui->RunUntilIdle();
    const std::string png = shots.file(name);
    EXPECT_TRUE(ui->Get<bool>([&] { return platform::SaveWindowSnapshot(window, png); }));
    EXPECT_TRUE(testsupport::MatchesGolden(png, Golden(name)));
  }
  std::unique_ptr<testsupport::XClient> x;
  testsupport::TempDir shots;
};

TEST_F(ToastOnDisplay, EveryKind) {
  AddLeave("alice_buyer", 1);
  AddOrder(L"订单 20261218001 买家已付款，请尽快安排发货，以免超时", 1);
  AddNotice(L"平台规则调整通知（十二月版）", L"十二月起新的售后规则生效，详见 http://www.example.com 的公告全文");
  AddUnified(L"店铺公告", L"年货节报名开始", L"报名截止到本月二十日，名额有限，请尽快在后台提交报名资料");
  AddChat("bob_buyer", 0);
  for (int kind : {0, 1, 2, 3, 4, 5, 6}) {
    HWND toast = Show(kind, kind == 6 ? L"您有未读消息！" : L"");
    Snap(toast, "toast_kind" + std::to_string(kind) + ".png");
  }
}

TEST_F(ToastOnDisplay, ThePointerOnTheToastKeepsItAndItFadesASecondAfterItLeaves) {
  HWND toast = Show(6, L"您有未读消息！");
  RECT r = ui->Get<RECT>([toast] {
    RECT rect{};
    ::GetWindowRect(toast, &rect);
    return rect;
  });
  x->MoveTo((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  x->Sync();
  // Well past its five seconds, with the pointer on it.
  ui->AdvanceClock(8000);
  EXPECT_TRUE(ToastShown());
  const DWORD left = GetTickCount();
  x->MoveTo(10, 10);
  x->Sync();
  EXPECT_TRUE(ui->WaitFor([this] { return !ToastShown(); }, 5000));
  EXPECT_GE(GetTickCount() - left, 1500u);
  EXPECT_TRUE(ui->Get<bool>([] { return g_messageToast != nullptr; }));
}

}  // namespace
