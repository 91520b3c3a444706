// The feedback dialog against the chat service's HTTP role: what it refuses,
// what it sends (encoded twice), the answer's box, and one dialog a process.
#include <gtest/gtest.h>

#include "HttpPeer.h"
#include "UiHarness.h"
#include "app/StringConvert.h"
#include "datacenter/DataCenter.h"
#include "net/NetLayerInterface.h"
#include "ui/settings/DlgSuggestion.h"
#include "ui/settings/OsDescription.h"

using namespace Trostel;
using trostel_test::UiHarness;

namespace {

// One loopback address serves the settings, the role and the request counts alike; if they
// differed, Sent() would count at a peer the dialog never talks to.
const std::string kWeb = "127.0.0.160";

// Every byte but ASCII letters and digits as %XX.
std::string Encode(const std::string& text) {
  // Nothing but letters and digits passes, so a dot becomes %2E and a space %20. A second pass
  // escapes the percent signs of the first: %20 turns into %2520.
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  // Read as unsigned, since a UTF-8 byte above 127 could be negative as plain char and index
  // before the table. 王 is E7 8E 8B and gives %E7%8E%8B.
  for (unsigned char c : text) {
    if (isalnum(c)) {
      out += char(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Settings folder, HTTP role and signed-in user are made once for the suite, while each test gets
// its own UI harness. Requests therefore add up across tests, and a test has to compare counts
// rather than expect a fixed one.
class Suggestion : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    settings = new testsupport::TempDir;
    nettest::PointSettingsAt(*settings, kWeb, kWeb, kWeb);
    role = new testsupport::ChildProcess;
    ASSERT_TRUE(nettest::StartHttpRole(*role, kWeb));
    CPaintManagerUI::SetInstancePath(Utf8ToWide(testsupport::SourceDir() + "/").c_str());
    // The signed-in waiter the feedback names.
    CDataCenter& center = CDataCenter::Instance();
    // The same pin is the account, the key in the user map and the pin of the net layer. The
    // accepted-suggestion test expects these values back as advicePin, cname and csex 1.
    center.accountPin = L"waiter.01";
    COrgUserEntry own;
    own.pin = L"waiter.01";
    own.nickname = L"小王";
    own.bMale = true;
    center.SetUserMap({{"waiter.01", own}});
    CNetLayerInterface::Instance().SetPin("waiter.01");
  }
  static void TearDownTestSuite() {
    // The role goes first, while the settings folder still exists.
    delete role;
    delete settings;
  }

  // Posts the call and then waits for the window, so the window's appearance and not the call's
  // return says that the dialog is there. Gives null when none comes, which callers must assert
  // before using it.
  CPaintManagerUI* Open() {
    ui.Post([] { ShowSuggestionDlg(); });
    CPaintManagerUI* pm = ui.WaitForWindow(L"SuggestionDlg");
    ui.RunUntilIdle();
    return pm;
  }
  // Fills the dialog in and presses "ok"; the text of the box that answers,
  // which is then closed.
  std::wstring Submit(CPaintManagerUI* pm, const std::wstring& comment, const std::wstring& contact) {
    // Both fields are emptied first because a refused dialog stays open and is filled in again by
    // the next case.
    ui.Run([pm] {
      pm->FindControl(L"comment")->SetText(L"");
      pm->FindControl(L"contact")->SetText(L"");
    });
    // The tip covers an untouched comment: clicking it hides it and makes the comment field
    // visible for typing.
    if (ui.Get<bool>([pm] { return pm->FindControl(L"suggtip")->IsVisible(); })) {
      EXPECT_TRUE(ui.Click(pm, L"suggtip"));
    }
    // An empty value is not typed at all; the field stays as it was cleared above.
    if (!comment.empty()) {
      EXPECT_TRUE(ui.Type(pm, L"comment", comment));
    }
    if (!contact.empty()) {
      EXPECT_TRUE(ui.Type(pm, L"contact", contact));
    }
    // Posted so that this thread can go on to wait for the answering box without depending on the
    // click's return.
    ui.Post([this, pm] { ui.Click(pm, L"ok"); });
    CPaintManagerUI* box = ui.WaitForWindow(L"CKwMessageBox");
    // A text no case expects, so a missing box fails the comparison readably instead of
    // dereferencing null.
    if (!box) return L"<no box>";
    ui.RunUntilIdle();
    // The text is copied before the click below closes the box it belongs to.
    const std::wstring text =
        ui.Get<std::wstring>([box] { return std::wstring(box->FindControl(L"TextUI_Content")->GetText().GetData()); });
    EXPECT_TRUE(ui.Click(box, L"btnOne"));
    ui.RunUntilIdle();
    return text;
  }
  static int Sent() { return nettest::CountRequests(kWeb, "/client_advice/clientAdvice.action"); }

  static testsupport::TempDir* settings;
  static testsupport::ChildProcess* role;
  UiHarness ui;
  // Declared after ui and so destroyed before it: the harness is still alive when the closer does
  // its work.
  trostel_test::WindowsClosedAtScopeEnd closer{ui};
};
testsupport::TempDir* Suggestion::settings = nullptr;
testsupport::ChildProcess* Suggestion::role = nullptr;

TEST_F(Suggestion, RefusedInputsSendNothingAndKeepTheDialog) {
  CPaintManagerUI* pm = Open();
  ASSERT_NE(pm, nullptr);
  const int before = Sent();
  // The first two comments have nine characters, one below the minimum; the Chinese one takes 27
  // bytes in UTF-8, so bytes cannot be what is counted. With both fields empty the comment is
  // complained about first, and ten characters get as far as the contact check.
  const struct {
    std::wstring comment, contact, box;
  } cases[] = {
      {L"123456789", L"12345", L"建议不少于10字！"},
      {L"九个字的意见和建议", L"a@b.c", L"建议不少于10字！"},
      {L"", L"", L"建议不少于10字！"},
      {L"1234567890", L"", L"联系方式不能为空！"},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(Submit(pm, test.comment, test.contact), test.box) << WideStringToUtf8(test.comment);
    // The dialog has to survive each refusal, as the next case goes on using the same pm.
    EXPECT_EQ(ui.Get<CDlgSuggestion*>([] { return CDlgSuggestion::Current(); }) != nullptr, true);
  }
  EXPECT_EQ(Sent(), before);
}

TEST_F(Suggestion, AnAcceptedSuggestionIsSentEncodedTwiceAndAnswered) {
  // The contact's key sits in key order around "cname".
  const struct {
    std::wstring comment, contact;
    std::string before, after;
  } cases[] = {
      {L"十个字的意见和建议啊", L"12345", "", R"("cphone":"12345",)"},
      {L"界面 100% 好用 & \"快\"!", L"shop.waiter@example.com", R"("cemail":"shop.waiter@example.com",)", ""},
  };
  for (const auto& test : cases) {
    // Every case opens a dialog of its own, since an accepted suggestion closes it.
    CPaintManagerUI* pm = Open();
    ASSERT_NE(pm, nullptr);
    const int before = Sent();
    EXPECT_EQ(Submit(pm, test.comment, test.contact), L"感谢您的反馈！");
    EXPECT_TRUE(ui.WaitFor([] { return CDlgSuggestion::Current() == nullptr; }));
    // Fatal on a mismatch, because the last request read below would otherwise be an older one.
    ASSERT_EQ(Sent(), before + 1);
    // The text is compared byte for byte: keys in alphabetical order, version and system
    // description before the comment with semicolons between, quotes escaped, and a closing
    // newline that is encoded along with the rest.
    const std::string json = "{\"adviceContent\":\"4.5.13240;" + GetOsDescription() + ";" +
                             ReplaceAll(WideStringToUtf8(test.comment), "\"", "\\\"") +
                             "\",\"adviceContentText\":\"来自OsteroPC客户端的意见反馈\",\"advicePin\":\"waiter.01\"," +
                             test.before + "\"cname\":\"小王\"," + test.after + "\"csex\":1,\"from\":12}\n";
    const Json::Value request = nettest::LastRequest(kWeb, "/client_advice/clientAdvice.action");
    // The token stays plain and the JSON alone is encoded twice, its opening brace arriving as
    // %257B.
    EXPECT_EQ(request["body"].asString(),
              "token=3A7E1C9B5D2F8A4E6C0B3D7F1A9E5C2B8D4F6A0E3C7B1D95&adviceClient=" + Encode(Encode(json)));
  }
}

TEST_F(Suggestion, AFailedRequestIsReportedAndTheDialogCloses) {
  nettest::Script(kWeb, "/client_advice/clientAdvice.action", 500, "");
  CPaintManagerUI* pm = Open();
  ASSERT_NE(pm, nullptr);
  // Both inputs are valid, so the box can only come from the 500. Unlike a refused input, a failed
  // request closes the dialog.
  EXPECT_EQ(Submit(pm, L"1234567890", L"12345"), L"提交建议失败！");
  EXPECT_TRUE(ui.WaitFor([] { return CDlgSuggestion::Current() == nullptr; }));
  // The role is shared by the suite, so the scripted 500 must not stay behind for later tests.
  nettest::Script(kWeb, "", 0, "");
}

TEST_F(Suggestion, OneDialogWithItsLimitsAndTitleBar) {
  CPaintManagerUI* pm = Open();
  ASSERT_NE(pm, nullptr);
  CDlgSuggestion* first = ui.Get<CDlgSuggestion*>([] { return CDlgSuggestion::Current(); });
  // The second call must leave both the dialog object and its window as they were.
  ui.Run([] { ShowSuggestionDlg(); });
  EXPECT_EQ(ui.Get<CDlgSuggestion*>([] { return CDlgSuggestion::Current(); }), first);
  EXPECT_EQ(ui.WaitForWindow(L"SuggestionDlg"), pm);

  EXPECT_EQ(ui.Get<LONG>([pm] { return static_cast<CRichEditUI*>(pm->FindControl(L"comment"))->GetLimitText(); }), 1000);
  ui.Click(pm, L"suggtip");
  EXPECT_TRUE(ui.Get<bool>([pm] { return pm->FindControl(L"comment")->IsVisible(); }));
  EXPECT_FALSE(ui.Get<bool>([pm] { return pm->FindControl(L"suggtip")->IsVisible(); }));
  // Five characters too many are typed; the field keeps the first 30.
  EXPECT_TRUE(ui.Type(pm, L"contact", std::wstring(35, L'7')));
  EXPECT_EQ(ui.Get<std::wstring>([pm] { return std::wstring(pm->FindControl(L"contact")->GetText().GetData()); }),
            std::wstring(30, L'7'));

  // A double click on the title bar is swallowed: no maximising.
  const HWND window = pm->GetPaintWindow();
  // Default handling of this message would maximise the window. The result 1 shows that the dialog
  // answered it itself, and IsZoomed confirms that the window kept its size.
  EXPECT_EQ(ui.Get<LRESULT>([window] { return SendMessageW(window, WM_NCLBUTTONDBLCLK, HTCAPTION, 0); }), 1);
  EXPECT_FALSE(ui.Get<bool>([window] { return IsZoomed(window) != FALSE; }));
  EXPECT_TRUE(ui.Click(pm, L"closebtn"));
  EXPECT_TRUE(ui.WaitFor([] { return CDlgSuggestion::Current() == nullptr; }));
}

}  // namespace
