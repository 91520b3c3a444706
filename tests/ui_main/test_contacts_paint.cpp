// The organisation tree as drawn headless, on the drawing layer's image
// surfaces, against its golden picture: folder labels, presence pictures of
// every state, administrator and department texts, a selected and a
// hovered row.
#include <gtest/gtest.h>

#include <filesystem>

#include <trostel/UIlib.h>
#include <win/user.h>
#include <win/utf8.h>

#include "OrgMembers.h"
#include "Snapshot.h"
#include "TestSupport.h"
#include "UiHarness.h"
#include "ui/main/OrgsUI.h"

using namespace Trostel;

namespace {

std::filesystem::path Root() { return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path(); }

const wchar_t kSkin[] =
    L"<Window size=\"240,240\"><Font name=\"微软雅黑\" size=\"12\" default=\"true\"/>"
    L"<VerticalLayout bkcolor=\"#FFFFFFFF\"><OrgList name=\"organization\"/></VerticalLayout></Window>";

class OrgHost : public WindowImplBase {
 public:
  LPCTSTR GetWindowClassName() const override { return L"ContactsPaintHost"; }
  CDuiString GetSkinFolder() override { return CDuiString(); }
  CDuiString GetSkinFile() override { return kSkin; }
  CControlUI* CreateControl(LPCTSTR name) override {
    return std::wstring(name) == L"OrgList" ? new COrgsUI(&m_PaintManager) : nullptr;
  }
  COrgsUI* List() { return static_cast<COrgsUI*>(m_PaintManager.FindControl(L"organization")); }
};

void Fill(COrgsUI* list) {
  auto folder = [&](const wchar_t* name, int id, CListNode* parent) {
    OrgListItemInfo item;
    item.folder = true;
    item.kind = parent ? 1 : 0;
    item.number7 = id;
    item.id = name;
    return list->AddNode(item, parent);
  };
  CListNode* service = folder(L"客服部", 1, nullptr);
  const contactstest::OrgMember members[] = {
      {L"w1", L"王小明", 1, true, true, L"waiter", L"[在线]"},
      {L"w2", L"李小红", 2, false, false, L"waiter", L"[离开]"},
      {L"w3", L"张大山", 3, true, false, L"waiter", L"[忙碌]"},
      {L"s4", L"赵经理", 1, false, true, L"staff", L"[运营]"},
      {L"w5", L"", 0, true, false, L"waiter", L""},
  };
  CListNode* after = folder(L"售后组", 2, service);
  for (const contactstest::OrgMember& m : members) list->AddNode(m.Item(), service);
  folder(L"运营部", 3, nullptr);
  list->SetChildVisible(service, true);
  (void)after;
}

}  // namespace

TEST(ContactsPaint, OrganisationTreeMatchesItsGoldenPicture) {
  SetTextMeasurer(&CGdiTextMeasurer::Instance());
  CPaintManagerUI::SetResourcePath(platform::Utf8ToWide((Root() / "skin").string() + "/").c_str());
  testsupport::TempDir dir;
  trostel_test::UiHarness ui{1.0};
  OrgHost* host = ui.Get<OrgHost*>([] {
    auto* window = new OrgHost;
    window->Create(nullptr, L"org", WS_POPUP | WS_VISIBLE, 0, 0, 0, 240, 240);
    Fill(window->List());
    window->List()->SelectItem(2);
    return window;
  });
  CPaintManagerUI* pm = ui.WaitForWindow(L"ContactsPaintHost");
  ASSERT_NE(pm, nullptr);
  // The mouse rests on the fourth member's row.
  RECT hot = ui.Get<RECT>([&] { return host->List()->GetItemAt(5)->GetPos(); });
  ui.Run([&] {
    PostMessageW(host->GetHWND(), WM_MOUSEMOVE, 0, MAKELPARAM(hot.left + 40, (hot.top + hot.bottom) / 2));
  });
  ui.RunUntilIdle();
  const std::string png = dir.file("contacts_org.png");
  ASSERT_TRUE(ui.Get<bool>([&] { return platform::SaveWindowSnapshot(host->GetHWND(), png); }));
  EXPECT_TRUE(testsupport::MatchesGolden(png, (Root() / "tests/ui_main/goldens/contacts_org.png").string()));
  ui.DestroyAllWindows();
  SetTextMeasurer(nullptr);
}
