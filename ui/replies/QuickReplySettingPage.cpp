/*
 * Shows the quick-reply model as rows of a two-level list and carries adds, renames, moves and
 * deletions into both. A row's num4 holds the key of its model entry, which keeps the two sides
 * matched. Edits restart a quiet minute through Changed; the commit timer then leads to
 * CommitChanges, which asks CReplyCommit whether to send. LoadReplies rebuilds rows and model from
 * the local database, but only while no change is pending. Node pointers kept across a menu or an
 * editor are looked up among the list's rows before use.
 */
#include "ui/replies/QuickReplySettingPage.h"

#include <trostel/MenuWnd.h>

#include "app/StringConvert.h"
#include "datacenter/DataCenter.h"
#include "localdb/FastReply.h"
#include "ui/main/ListNode.h"
#include "ui/main/QuickReplyUI.h"
#include "ui/main/UiMessages.h"
#include "ui/replies/DlgNewQuickReply.h"
#include "ui/replies/ReplyEditer.h"

using namespace Trostel;

namespace {

// A tick sends only when more than 60 seconds have passed since the last change. At 30000 ms the
// first tick finds about 30 and waits, the second finds about 60 and may still wait, the third at
// about 90 no longer does.
constexpr UINT kQuietPeriod = 30000;
constexpr UINT kMoveUpPeriod = 60000;
constexpr DWORD kDialogStyle = 0x10CF0000;
constexpr DWORD kDialogExStyle = 0x60000;

const wchar_t kMenuHead[] =
    L"<?xml version=\"1.0\" encoding=\"utf-8\"?><Window size=\"200,150\" roundcorner=\"4,4,4,4\" alpha=\"210\">"
    L"<Font name=\"宋体\" size=\"12\" default=\"true\" />"
    L"<Menu itemselectedbkcolor=\"#ff378ece\" itemhotbkcolor=\"#ff378ece\" itemselectedtextcolor=\"#ffffffff\" "
    L"itemhottextcolor=\"#ffffffff\" itemtextcolor=\"#ff222222\" itemdisabledtextcolor=\"#ffaaaaaa\" inset=\"2,2,2,2\" "
    L"itemtextpadding=\"30,0,0,0\" bkimage=\"file='bg.png' corner='30,8,8,8'\">";
const wchar_t kMenuTail[] = L"</Menu></Window>";

// Name and text go into the XML unescaped, so neither may hold quotes, ampersands or angle
// brackets.
std::wstring MenuItem(const wchar_t* name, const wchar_t* text, bool enabled = true) {
  return std::wstring(L"<MenuElement name=\"") + name + L"\" text=\"" + text + L"\" height=\"25\"" +
         (enabled ? L"" : L" enabled=\"false\" ") + L"/>";
}

// The model's handle of a row's entry.
int KeyOf(CListNode* node) { return node ? node->data().num4 : 0; }
bool IsPhrase(CListNode* node) { return node && !node->data().folder; }

// The node must have a parent, so the list's root may not be passed. The result counts siblings,
// not rows of the list.
int PositionIn(CListNode* node) {
  std::vector<CListNode*>& siblings = node->parent()->children();
  return static_cast<int>(std::find(siblings.begin(), siblings.end(), node) - siblings.begin());
}
bool IsFirstChild(CListNode* node) { return PositionIn(node) == 0; }
bool IsLastChild(CListNode* node) { return PositionIn(node) == node->parent()->num_children() - 1; }

}  // namespace

CControlUI* CQuickReplyBuilderCallback::CreateControl(LPCTSTR className) {
  if (std::wstring(className) == L"ReplayList") return new CQuickReplyUI(m_manager);
  return nullptr;
}

CQuickReplySettingPage::CQuickReplySettingPage(CPaintManagerUI* manager, HWND owner)
    : m_callback(manager),
      m_manager(manager),
      m_owner(owner),
      m_commit([](const CReplySettings& settings) { return CDataCenter::Instance().CommitSysSetting(settings); }),
      m_timerManager(manager) {
  CControlUI* root = m_builder.Create(L"QuickReplySetting.xml", nullptr, &m_callback, manager);
  if (root) Add(root);
  else RemoveAll();
}

CQuickReplySettingPage::~CQuickReplySettingPage() = default;

// A failed search is not remembered: m_list stays null and the next call searches again.
CQuickReplyUI* CQuickReplySettingPage::List() const {
  // Found once: a search walks every row.
  if (!m_list && m_manager)
    m_list = dynamic_cast<CQuickReplyUI*>(
        m_manager->FindSubControlByName(const_cast<CQuickReplySettingPage*>(this), L"quickreplylist"));
  return m_list;
}

// ---- loading ----------------------------------------------------------------------------------

CListNode* CQuickReplySettingPage::AddGroupRow(const std::wstring& name, int key) {
  CQuickReplyUI* list = List();
  QuickReplyItemInfo item;
  item.folder = true;
  item.text = name;
  CListNode* node = list ? list->AddNode(item, nullptr) : nullptr;
  if (!node) return nullptr;
  // Zero for a row made by an edit, until AddToModel writes the model's key; loaded rows bring
  // theirs along.
  node->data().num4 = key;
  if (CListContainerElementUI* row = node->row()) {
    row->SetBkImage(L"goupback.png");
    row->SetBorderColor(0xFFDCDCDC);
    row->SetBorderSize(1);
  }
  return node;
}

CListNode* CQuickReplySettingPage::AddPhraseRow(CListNode* group, const std::wstring& text, int key) {
  CQuickReplyUI* list = List();
  QuickReplyItemInfo item;
  item.text = text;
  item.empty = true;
  CListNode* node = list ? list->AddNode(item, group) : nullptr;
  if (!node) return nullptr;
  node->data().num4 = key;
  // A phrase has no second text: its own takes the row's width.
  if (CControlUI* second = m_manager->FindSubControlByName(node->row(), L"description")) second->SetVisible(false);
  return node;
}

void CQuickReplySettingPage::LoadReplies() {
  CQuickReplyUI* list = List();
  if (!list) return;
  // Changes the server has not been sent yet stay on the page; the list is
  // read again once the server has answered their commit.
  if (m_model.Pending()) {
    m_reloadWanted = true;
    return;
  }
  m_reloadWanted = false;
  // These may point to rows that RemoveAll is about to take. A menu still open then finds null,
  // which OwnsNode rejects.
  m_menuNode = m_editNode = nullptr;
  if (list->GetCount() > 0) list->RemoveAll();
  std::vector<CFastReplyGroupRecord> stored;
  LocalDAL::CFastReply::GetFastReplyGroup(stored);
  std::vector<CFastReplyGroup> groups;
  for (CFastReplyGroupRecord& record : stored) {
    CFastReplyGroup group;
    group.id = record.id;
    group.name = WideStringToUtf8(record.name);
    std::vector<CReplyTextRecord> phrases;
    LocalDAL::CFastReply::GetFastReplyMessage(record.id, phrases);
    for (const CReplyTextRecord& text : phrases) {
      CFastReplyMessage phrase;
      phrase.id = text.id;
      phrase.message = WideStringToUtf8(text.text);
      group.msgList.push_back(phrase);
    }
    groups.push_back(group);
  }
  // The model is loaded before any row is made, because the rows take their keys from Groups() and
  // the stored records have none.
  m_model.Load(std::move(groups));
  for (const CFastReplyGroup& group : m_model.Groups()) {
    CListNode* row = AddGroupRow(Utf8ToWide(group.name), group.key);
    for (const CFastReplyMessage& phrase : group.msgList) AddPhraseRow(row, Utf8ToWide(phrase.message), phrase.key);
    if (row) list->SetChildVisible(row, false);
  }
}

void CQuickReplySettingPage::ReloadIfWanted() {
  if (m_reloadWanted && !m_model.Pending()) LoadReplies();
}

// ---- changes and their commit -------------------------------------------------------------

void CQuickReplySettingPage::Changed(UINT period) {
  // The timer is tied to the list control, so CommitChanges has to kill it on that same control.
  m_commit.Changed();
  if (CQuickReplyUI* list = List()) m_timerManager->SetTimer(list, kCommitTimer, period);
}

void CQuickReplySettingPage::CommitChanges() {
  CQuickReplyUI* list = List();
  // Waiting and refused leave the timer running, so a later tick asks again with the changes still
  // in the model.
  switch (m_commit.Tick(m_model)) {
    case CReplyCommit::kWait:
    case CReplyCommit::kRefused:
      return;
    case CReplyCommit::kSent:
      // The server's answer brings its list, or the changes back.
      if (list) m_timerManager->KillTimer(list, kCommitTimer);
      return;
    // With nothing to send, a reload put off by LoadReplies may now be possible; ReloadIfWanted
    // still checks Pending() first.
    case CReplyCommit::kNothing:
      if (list) m_timerManager->KillTimer(list, kCommitTimer);
      ReloadIfWanted();
      return;
  }
}

void CQuickReplySettingPage::CommitRefused() {
  // A refusal that no commit is waiting for is ignored. Otherwise the timer, stopped when the
  // commit was sent, has to be started again by Changed.
  if (!m_model.AwaitingAnswer()) return;
  m_model.Refused();
  Changed(kQuietPeriod);
}

// The row must already be in the list, since its place among its siblings tells the model where to
// insert. The third phrase of a group has position 2 and passes the key of child 1; a first row
// passes 0.
void CQuickReplySettingPage::AddToModel(CListNode* row) {
  if (!row || !row->parent()) return;
  const int position = PositionIn(row);
  const int after = position > 0 ? KeyOf(CListNode::ChildAt(row->parent(), position - 1)) : 0;
  const int key = IsPhrase(row) ? m_model.AddPhrase(KeyOf(row->parent()), after, WideStringToUtf8(row->data().text1))
                                : m_model.AddGroup(after, WideStringToUtf8(row->data().text1));
  row->data().num4 = key;
}

// The new text is read from the row, so the row must be changed before this call.
void CQuickReplySettingPage::RenameInModel(CListNode* row) {
  if (row) m_model.Rename(IsPhrase(row), KeyOf(row), WideStringToUtf8(row->data().text1));
}

void CQuickReplySettingPage::RemoveFromModel(CListNode* row) {
  if (row) m_model.Remove(IsPhrase(row), KeyOf(row));
}

// The model's Swap takes one kind for both keys, so a group paired with a phrase is ignored.
void CQuickReplySettingPage::SwapEntries(CListNode* row, CListNode* neighbour) {
  if (row && neighbour && IsPhrase(row) == IsPhrase(neighbour))
    m_model.Swap(IsPhrase(row), KeyOf(row), KeyOf(neighbour));
}

// ---- edits ------------------------------------------------------------------------------------

bool CQuickReplySettingPage::IsGroupRow(CListNode* node) const {
  CQuickReplyUI* list = List();
  if (!list || !node) return false;
  // The pointer may come from a message parameter, so it is only compared with the root's
  // children, not followed.
  const std::vector<CListNode*>& groups = list->GetRoot()->children();
  return std::find(groups.begin(), groups.end(), node) != groups.end();
}

CListNode* CQuickReplySettingPage::NodeOfRow(CControlUI* row) const {
  CQuickReplyUI* list = List();
  auto* item = row ? static_cast<IListItemUI*>(row->GetInterface(L"ListItem")) : nullptr;
  // The tag is taken for a node pointer only after the row proves to belong to this list and to be
  // of the container class; another control's tag could hold anything.
  if (!list || !item || item->GetOwner() != static_cast<IListOwnerUI*>(list)) return nullptr;
  if (std::wstring(row->GetClass()) != L"ListContainerElementUI") return nullptr;
  auto* node = reinterpret_cast<CListNode*>(row->GetTag());
  return node && node != list->GetRoot() ? node : nullptr;
}

bool CQuickReplySettingPage::OwnsNode(CListNode* node) const {
  CQuickReplyUI* list = List();
  if (!list || !node) return false;
  // Compared by value only: a stale or foreign pointer is never followed.
  for (int i = 0; i < list->GetCount(); ++i)
    if (list->GetItemAt(i)->GetTag() == reinterpret_cast<UINT_PTR>(node)) return true;
  return false;
}

CListNode* CQuickReplySettingPage::SelectedNode() const {
  CQuickReplyUI* list = List();
  const int selected = list ? list->GetCurSel() : -1;
  return selected >= 0 ? NodeOfRow(list->GetItemAt(selected)) : nullptr;
}

CListNode* CQuickReplySettingPage::AddEditedRow(WPARAM group, const std::wstring& text) {
  CQuickReplyUI* list = List();
  if (!list) return nullptr;
  // Zero asks for a new group; any other value is the node pointer of an existing one. The node
  // returned for a new group can be passed as that value for its phrases.
  if (group == 0) {
    CListNode* node = AddGroupRow(text, 0);
    if (!node) return nullptr;
    list->SelectItem(list->GetItemIndex(node->row()), false, false);
    AddToModel(node);
    return node;
  }
  auto* parent = reinterpret_cast<CListNode*>(group);
  if (!IsGroupRow(parent)) return nullptr;
  CListNode* node = AddPhraseRow(parent, text, 0);
  if (!node) return nullptr;
  // The new phrase shows in its group.
  list->SetChildVisible(parent, true);
  AddToModel(node);
  return node;
}

CListNode* CQuickReplySettingPage::ApplyEdit(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_QUICK_REPLY_SAVED || !lParam) return nullptr;
  const std::wstring text = reinterpret_cast<LPCWSTR>(lParam);
  if (m_editMode == 1) return AddEditedRow(wParam, text);
  if (m_editMode != 2) return nullptr;
  // OpenQuickReplyEditor leaves its notify value at 0, so an edit begun by EditRow arrives with
  // wParam 0 and takes m_editNode.
  CListNode* node = wParam ? reinterpret_cast<CListNode*>(wParam) : m_editNode ? m_editNode : SelectedNode();
  if (!OwnsNode(node)) return nullptr;
  // Only the row changes here; EditRow carries the text into the model once the editor has closed
  // with 1.
  if (CQuickReplyUI* list = List()) list->SetNodeText(node, text);
  return nullptr;
}

void CQuickReplySettingPage::ShowNewPhraseDialog() {
  // Set before the dialog runs, as ApplyEdit reads it to tell an added row from a changed one.
  m_editMode = 1;
  CListNode* chosen = SelectedNode();
  if (chosen && IsPhrase(chosen)) chosen = chosen->parent();
  auto* dialog = new CDlgNewQuickReply(m_owner);
  if (!dialog->Create(m_owner, L"新建快捷短语", kDialogStyle, kDialogExStyle, 0, 0, 390, 230)) {
    delete dialog;
    return;
  }
  CQuickReplyUI* list = List();
  int position = 0;
  int index = 0;
  // Each item carries its node pointer, the form in which ApplyEdit expects a group. If the third
  // group is chosen, position becomes 2; with no choice it stays 0.
  for (CListNode* group : list ? list->GetRoot()->children() : std::vector<CListNode*>()) {
    dialog->AddGroupItem(group->data().text1, reinterpret_cast<UINT_PTR>(group));
    if (group == chosen) position = index;
    ++index;
  }
  if (!list || list->GetCount() == 0) dialog->StartWithNewGroup();
  dialog->SelectGroup(position);
  dialog->CenterWindow();
  dialog->ShowModal();
}

void CQuickReplySettingPage::EditRow(CListNode* node) {
  Changed(kQuietPeriod);
  m_editMode = 2;
  // The editor's message arrives while Run is still going, so the row must be known before. It is
  // cleared afterwards so that no later message falls back on it.
  m_editNode = node;
  CReplyEditer* editor = OpenQuickReplyEditor(m_owner, node->data().text1, IsPhrase(node), 2);
  const UINT answer = editor->Run(m_owner, L"编辑快捷回复语");
  m_editNode = nullptr;
  // The server's list may have replaced the rows while the editor was open.
  if (answer == 1 && OwnsNode(node)) RenameInModel(node);
}

void CQuickReplySettingPage::DeleteRow(CListNode* node) {
  Changed(kQuietPeriod);
  CQuickReplyUI* list = List();
  if (!list) return;
  list->SetChildVisible(node, false);
  // The model goes first: the key is read from the node, which RemoveNode takes away.
  RemoveFromModel(node);
  list->RemoveNode(node);
}

void CQuickReplySettingPage::MoveBlockTo(CListNode* block, int at) {
  // Say a group with two phrases fills rows 3 to 5 and the next, with one phrase, rows 6 and 7.
  // Moving the second to 3 puts its head at 3 and its phrase at 4, which pushes the first group
  // down to 5 to 7.
  CQuickReplyUI* list = List();
  list->SetItemIndex(block->row(), at);
  for (CListNode* child : block->children()) list->SetItemIndex(child->row(), ++at);
}

void CQuickReplySettingPage::Swap(CListNode* first, CListNode* second) {
  // `first` comes before `second`: the second block goes where the first
  // began, and the first follows it.
  MoveBlockTo(second, List()->GetItemIndex(first->row()));
  // PositionIn reads the children's order, so it has to change along with the rows; the model then
  // gets the same swap.
  CListNode::SwapNodeEntries(first->parent()->children(), first, second);
  SwapEntries(first, second);
}

void CQuickReplySettingPage::MoveRowUp(CListNode* node) {
  Changed(kMoveUpPeriod);
  // Moves stay among siblings, so a phrase cannot leave its group. The quiet minute restarts even
  // when the row is first and nothing moves.
  if (IsFirstChild(node)) return;
  Swap(CListNode::ChildAt(node->parent(), PositionIn(node) - 1), node);
}

void CQuickReplySettingPage::MoveRowDown(CListNode* node) {
  Changed(kQuietPeriod);
  if (IsLastChild(node)) return;
  // Swap needs its arguments in list order; here the node is the upper of the two.
  Swap(node, CListNode::ChildAt(node->parent(), PositionIn(node) + 1));
}

// ---- notifications -----------------------------------------------------------------------------

void CQuickReplySettingPage::OnClick(TNotifyUI& msg) {
  const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
  if (name == L"quickreply_new") {
    Changed(kQuietPeriod);
    ShowNewPhraseDialog();
  } else if (name == L"quickreply_Export") {
    ExportReplies();
  } else if (name == L"quickreply_Import") {
    ImportReplies();
  }
}

std::wstring CQuickReplySettingPage::RowMenuXml(bool canMoveUp, bool canMoveDown) {
  // The element names come back as the commands OnMenuCommand compares, so both places must change
  // together.
  return kMenuHead + MenuItem(L"quickreply_Edit", L"修改    ") + MenuItem(L"quickreply_Del", L"删除    ") +
         MenuItem(L"quickreply_up", L"上移    ", canMoveUp) + MenuItem(L"quickreply_down", L"下移    ", canMoveDown) +
         kMenuTail;
}

void CQuickReplySettingPage::ShowRowMenu(TNotifyUI& msg) {
  CListNode* node = NodeOfRow(msg.pSender);
  if (!node) return;
  // The menu's click comes later with a menu element as its sender, so the row has to be
  // remembered here.
  m_menuNode = node;
  POINT at = msg.ptMouse;
  ::ClientToScreen(m_owner, &at);
  auto* menu = new CMenuWnd(m_owner);
  menu->Init(nullptr, RowMenuXml(!IsFirstChild(node), !IsLastChild(node)).c_str(), at);
}

void CQuickReplySettingPage::OnMenuCommand(const std::wstring& command) {
  CListNode* node = m_menuNode;
  // The row may have gone while the menu was open.
  if (!OwnsNode(node)) return;
  if (command == L"quickreply_Edit") EditRow(node);
  else if (command == L"quickreply_Del") DeleteRow(node);
  else if (command == L"quickreply_up") MoveRowUp(node);
  else if (command == L"quickreply_down") MoveRowDown(node);
  else return;
  // The node has been removed, so its pointer must not be kept for another command.
  if (command == L"quickreply_Del") m_menuNode = nullptr;
}

void CQuickReplySettingPage::OnOtherNotify(TNotifyUI& msg) {
  CListNode* node = NodeOfRow(msg.pSender);
  // A sender that is no row of this list only refreshes the move buttons; a group row with phrases
  // opens or closes.
  if (!node) {
    UpdateMoveButtons();
    return;
  }
  if (!IsPhrase(node) && node->num_children() > 0) List()->SetChildVisible(node, !node->data().childVisible);
}

void CQuickReplySettingPage::OnItemMenu(TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_ITEMRCLICK) {
    ShowRowMenu(msg);
  } else if (msg.sType == DUI_MSGTYPE_MENUCLICK) {
    if (msg.pSender) OnMenuCommand(msg.pSender->GetName().str());
  } else {
    OnOtherNotify(msg);
  }
}

void CQuickReplySettingPage::UpdateMoveButtons() {
  CControlUI* down = m_manager ? m_manager->FindSubControlByName(this, L"down") : nullptr;
  CControlUI* up = m_manager ? m_manager->FindSubControlByName(this, L"up") : nullptr;
  if (!up) return;
  CListNode* node = SelectedNode();
  // With no row selected both buttons are enabled; a row without siblings disables both.
  if (!node) {
    up->SetEnabled(true);
    if (down) down->SetEnabled(true);
    return;
  }
  if (down) down->SetEnabled(!IsLastChild(node));
  up->SetEnabled(!IsFirstChild(node));
}
