/*
 * Ties a window to a tree of controls: lays it out, paints it, finds controls by name or point,
 * and handles focus, timers and notifications. Requests to invalidate lead to OnPaint, which lays
 * out first and then draws into the window or, with a transparent background, into an off-screen
 * picture. Discarded controls and asynchronous notifications wait in queues for ProcessDeferred,
 * so a handler can discard the control it was called for. ReapObjects strikes such a control from
 * focus, names, timers and queue at once. The managers and the paths are process-wide, each under
 * its own lock.
 */
#include "trostel/PaintManager.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include <win/file.h>
#include <win/user.h>
#include <win/utf8.h>

#include "trostel/Container.h"
#include "ResourceZip.h"
#include "ToolTip.h"
#include "WindowGlue.h"

namespace Trostel {

namespace {

std::mutex g_pathLock;
std::mutex g_managersLock;
std::vector<CPaintManagerUI*> g_managers;
CDuiString g_instancePath;
CDuiString g_resourcePath;
CPaintManagerUI::NotifyObserverFn g_observer = nullptr;
void* g_observerContext = nullptr;

// The folder comes with a trailing separator so that names can be appended; it is empty when the
// link cannot be read.
CDuiString ExecutableFolder() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return CDuiString();
  return CDuiString(platform::WindowsPath(exe.parent_path().string() + "/"));
}

// Takes the first control offered; the hit-test flags given to FindControl do the choosing.
CControlUI* FindFromPoint(CControlUI* control, LPVOID) { return control; }

CControlUI* FindByName(CControlUI* control, LPVOID data) {
  return control->GetName() == static_cast<LPCTSTR>(data) ? control : nullptr;
}

struct ClassWalk {
  LPCTSTR className;
  int index;
};

CControlUI* FindByClass(CControlUI* control, LPVOID data) {
  auto* walk = static_cast<ClassWalk*>(data);
  if (wcscmp(control->GetClass(), walk->className) != 0) return nullptr;
  // The index counts down over the matches: with index 1 the first match sees 1 and is passed
  // over, the second sees 0 and is returned.
  return walk->index-- == 0 ? control : nullptr;
}

}  // namespace

CPaintManagerUI::CPaintManagerUI() {
  m_defaultFont.sFontName = L"宋体";
  m_defaultFont.iSize = 12;
}

CPaintManagerUI::~CPaintManagerUI() {
  {
    // Out of the list first, so that FromWindow no longer hands out a manager that is coming
    // apart.
    std::lock_guard<std::mutex> lock(g_managersLock);
    g_managers.erase(std::remove(g_managers.begin(), g_managers.end(), this), g_managers.end());
  }
  // Keeps ReapObjects from clearing m_pRoot while the tree is deleted. Timers go before the
  // controls they point to, images and fonts after the controls that may use them.
  m_bDestroying = true;
  if (m_hwndToolTip && IsWindow(m_hwndToolTip)) DestroyWindow(m_hwndToolTip);
  RemoveAllTimers();
  m_asyncNotify.clear();
  for (auto* control : m_delayedCleanup) delete control;
  m_delayedCleanup.clear();
  delete m_pRoot;
  m_pRoot = nullptr;
  RemoveAllImages();
  ReleaseFontHandles();
  ReleaseOffscreen();
}

void CPaintManagerUI::Init(HWND hWnd, LPCTSTR name) {
  m_hWndPaint = hWnd;
  m_sName = name;
  // On a real display, text is laid out as it is drawn.
  if (hWnd && platform::NativeWindowId(hWnd) != 0 && dynamic_cast<CFixedTextMeasurer*>(GetTextMeasurer()))
    SetTextMeasurer(&CGdiTextMeasurer::Instance());
  // An opacity set before there was a window has been stored and is put into force here.
  if (hWnd) ApplyOpacity();
  std::lock_guard<std::mutex> lock(g_managersLock);
  if (std::find(g_managers.begin(), g_managers.end(), this) == g_managers.end()) g_managers.push_back(this);
}

std::vector<CPaintManagerUI*> CPaintManagerUI::GetWindowManagers() {
  std::lock_guard<std::mutex> lock(g_managersLock);
  return g_managers;
}

CPaintManagerUI* CPaintManagerUI::FromWindow(HWND hWnd) {
  std::lock_guard<std::mutex> lock(g_managersLock);
  for (auto* manager : g_managers) {
    if (manager->m_hWndPaint == hWnd) return manager;
  }
  return nullptr;
}

void CPaintManagerUI::SetInstancePath(LPCTSTR path) {
  std::lock_guard<std::mutex> lock(g_pathLock);
  g_instancePath = path;
}

CDuiString CPaintManagerUI::GetInstancePath() {
  std::lock_guard<std::mutex> lock(g_pathLock);
  // Worked out on first use. If that failed the path is still empty, and the next call tries
  // again.
  if (g_instancePath.IsEmpty()) g_instancePath = ExecutableFolder();
  return g_instancePath;
}

void CPaintManagerUI::SetResourcePath(LPCTSTR path) {
  std::lock_guard<std::mutex> lock(g_pathLock);
  g_resourcePath = path;
}

CDuiString CPaintManagerUI::GetResourcePath() {
  {
    // The block ends the lock before GetInstancePath takes the same one; a thread must not lock a
    // std::mutex it already holds.
    std::lock_guard<std::mutex> lock(g_pathLock);
    if (!g_resourcePath.IsEmpty()) return g_resourcePath;
  }
  return GetInstancePath() + L"skin\\";
}

void CPaintManagerUI::SetResourceZip(LPCTSTR zipName) { reszip::SetArchive(zipName ? zipName : L""); }

CDuiString CPaintManagerUI::GetResourceZip() { return CDuiString(reszip::Archive().c_str()); }

bool CPaintManagerUI::LoadResourceData(LPCTSTR name, std::string& data) {
  data.clear();
  if (!name || !*name) return false;
  // The archive wins over a file of the same name on disk. An empty file on disk still counts as
  // loaded, so a caller must go by the result, not by the size.
  if (reszip::Read(name, data)) return true;
  std::string path = ResolveResourceFile(name);
  if (path.empty()) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

std::string CPaintManagerUI::ResolveResourceFile(LPCTSTR name) {
  if (!name || !*name) return std::string();
  std::wstring wanted(name);
  // A leading slash or a colon in second place, as in C:, marks a full path; other names are taken
  // from the resource folder.
  bool absolute = wanted[0] == L'/' || (wanted.size() > 1 && wanted[1] == L':');
  std::string path = platform::NativePath(absolute ? wanted : (GetResourcePath() + name).str());
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::is_regular_file(path, ec)) return path;
  // Skins name files in any letter case: match each part against the folder.
  fs::path exact(path);
  fs::path resolved = exact.is_absolute() ? fs::path("/") : fs::path(".");
  // Walks down one part at a time: for Images/OK.png where the disk holds images/ok.png, each part
  // is missing as written, so the folder is scanned and its own spelling goes into the path. A
  // part that exists as written is taken without a scan, and one with no match ends the search
  // with an empty result.
  for (const auto& part : exact.relative_path()) {
    fs::path next = resolved / part;
    if (!fs::exists(next, ec)) {
      std::wstring lower = platform::Utf8ToWide(part.string());
      bool found = false;
      for (const auto& entry : fs::directory_iterator(resolved, ec)) {
        std::wstring candidate = platform::Utf8ToWide(entry.path().filename().string());
        if (wcscasecmp(candidate.c_str(), lower.c_str()) == 0) {
          next = entry.path();
          found = true;
          break;
        }
      }
      if (!found) return std::string();
    }
    resolved = next;
  }
  return fs::is_regular_file(resolved, ec) ? resolved.string() : std::string();
}

bool CPaintManagerUI::AttachDialog(CControlUI* root) {
  if (!root) return false;
  // The old focus hears of its loss while its tree is still in place.
  SetFocus(nullptr);
  m_pEventKey = m_pEventHover = m_pEventClick = nullptr;
  // Reaping the old root clears m_pRoot and removes its names, so this must come before the new
  // root is set and before InitControls registers names, which do not replace existing ones.
  // Attaching the current root again must not queue it for deletion.
  if (m_pRoot && m_pRoot != root) AddDelayedCleanup(m_pRoot);
  m_pRoot = root;
  m_bUpdateNeeded = true;
  m_bFirstLayoutDone = false;
  return InitControls(root);
}

void CPaintManagerUI::RegisterNames(CControlUI* control) {
  struct Walk {
    static CControlUI* Register(CControlUI* c, LPVOID data) {
      auto* names = static_cast<std::unordered_map<std::wstring, CControlUI*>*>(data);
      CDuiString name = c->GetName();
      // emplace keeps an existing entry, so of two controls with one name the first registered is
      // found. Returning null keeps the walk going.
      if (!name.IsEmpty()) names->emplace(name.str(), c);
      return nullptr;
    }
  };
  control->FindControl(Walk::Register, &m_names, UIFIND_ALL);
}

bool CPaintManagerUI::InitControls(CControlUI* control, CControlUI* parent) {
  if (!control) return false;
  if (control->GetManager() != this || (parent && control->GetParent() != parent))
    control->SetManager(this, parent ? parent : control->GetParent(), true);
  RegisterNames(control);
  NeedUpdate();
  return true;
}

void CPaintManagerUI::RenameControl(CControlUI* control, LPCTSTR oldName, LPCTSTR newName) {
  if (oldName && *oldName) {
    auto it = m_names.find(oldName);
    // The entry may belong to another control with the same name, and then it must stay.
    if (it != m_names.end() && it->second == control) m_names.erase(it);
  }
  if (newName && *newName) m_names.emplace(newName, control);
}

void CPaintManagerUI::NeedUpdate() {
  m_bUpdateNeeded = true;
  Invalidate();
}

void CPaintManagerUI::Invalidate() {
  // Once a whole repaint is on its way, further requests add nothing; UpdateLayout clears the
  // flag.
  if (m_bPaintPosted || !m_hWndPaint) return;
  if (glue::RequestPaint(m_hWndPaint, nullptr)) m_bPaintPosted = true;
}

void CPaintManagerUI::Invalidate(const RECT& rc) {
  if (m_bPaintPosted || !m_hWndPaint || rc.right <= rc.left || rc.bottom <= rc.top) return;
  // A partial request does not set m_bPaintPosted, or later requests for other parts would be
  // lost.
  glue::RequestPaint(m_hWndPaint, &rc);
}

void CPaintManagerUI::NeedUpdate(const RECT& dirty) {
  m_bUpdateNeeded = true;
  Invalidate(dirty);
}

void CPaintManagerUI::SetTransparent(int alpha) {
  m_nOpacity = alpha < 0 ? 0 : alpha > 255 ? 255 : alpha;
  ApplyOpacity();
  // With a transparent background the opacity is applied when PaintLayered hands over the picture,
  // so the picture has to be handed over again.
  if (m_bAlphaBackground) Invalidate();
}

void CPaintManagerUI::SetBackgroundTransparent(bool transparent) {
  if (m_bAlphaBackground == transparent) return;
  m_bAlphaBackground = transparent;
  if (!transparent) ReleaseOffscreen();
  ApplyOpacity();
  Invalidate();
}

void CPaintManagerUI::ApplyOpacity() {
  if (!m_hWndPaint || !IsWindow(m_hWndPaint)) return;
  LONG style = GetWindowLongW(m_hWndPaint, GWL_EXSTYLE);
  if (m_bAlphaBackground) {
    // The opacity goes into every picture the window is handed.
    if (!(style & WS_EX_LAYERED)) SetWindowLongW(m_hWndPaint, GWL_EXSTYLE, style | WS_EX_LAYERED);
    return;
  }
  // A window that is already layered still needs the call at 255, to undo a lower opacity set
  // earlier.
  if (m_nOpacity >= 255 && !(style & WS_EX_LAYERED)) return;
  if (!(style & WS_EX_LAYERED)) SetWindowLongW(m_hWndPaint, GWL_EXSTYLE, style | WS_EX_LAYERED);
  SetLayeredWindowAttributes(m_hWndPaint, 0, static_cast<BYTE>(m_nOpacity), LWA_ALPHA);
}

void CPaintManagerUI::ApplyWindowShape() {
  if (!m_hWndPaint || m_szRoundCorner.cx <= 0 || m_szRoundCorner.cy <= 0) return;
  RECT rc{};
  if (IsZoomed(m_hWndPaint) || !GetWindowRect(m_hWndPaint, &rc)) {
    SetWindowRgn(m_hWndPaint, nullptr, TRUE);
    return;
  }
  // CreateRoundRectRgn leaves out the right and bottom edge, hence the + 1: a 200 by 100 window
  // asks for 201 and 101. The system owns the region after SetWindowRgn, so it is not deleted
  // here.
  SetWindowRgn(m_hWndPaint,
               CreateRoundRectRgn(0, 0, rc.right - rc.left + 1, rc.bottom - rc.top + 1, m_szRoundCorner.cx,
                                  m_szRoundCorner.cy),
               TRUE);
}

void CPaintManagerUI::OnPaint() {
  // Layout first: what moves joins the area BeginPaint hands out.
  UpdateLayout();
  PAINTSTRUCT ps{};
  HDC hDC = BeginPaint(m_hWndPaint, &ps);
  if (m_bAlphaBackground) {
    if (hDC && m_pRoot) PaintLayered(ps.rcPaint);
  } else if (hDC && m_pRoot && ps.rcPaint.right > ps.rcPaint.left && ps.rcPaint.bottom > ps.rcPaint.top) {
    // The window's buffer keeps the rest; nothing is erased first.
    CRenderClip clip;
    CRenderClip::GenerateClip(hDC, ps.rcPaint, clip);
    m_pRoot->DoPaint(hDC, ps.rcPaint);
  }
  EndPaint(m_hWndPaint, &ps);
  if (m_bWindowInitPending && m_pRoot) {
    // Cleared before sending, since a handler that causes another paint would otherwise get
    // windowinit twice.
    m_bWindowInitPending = false;
    SendNotify(m_pRoot, DUI_MSGTYPE_WINDOWINIT);
  }
}

void CPaintManagerUI::PaintLayered(RECT rcPaint) {
  const SIZE size = GetClientSize();
  if (size.cx <= 0 || size.cy <= 0) return;
  if (!m_hDcOffscreen || size.cx != m_szOffscreen.cx || size.cy != m_szOffscreen.cy) {
    ReleaseOffscreen();
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = size.cx;
    // A negative height puts row 0 first in memory, which the row arithmetic below relies on.
    bmi.bmiHeader.biHeight = -size.cy;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    m_hDcOffscreen = CreateCompatibleDC(nullptr);
    m_hbmpOffscreen = CreateDIBSection(m_hDcOffscreen, &bmi, DIB_RGB_COLORS, &m_pOffscreenBits, nullptr, 0);
    if (!m_hDcOffscreen || !m_hbmpOffscreen || !m_pOffscreenBits) {
      ReleaseOffscreen();
      return;
    }
    m_hOldOffscreen = SelectObject(m_hDcOffscreen, m_hbmpOffscreen);
    m_szOffscreen = size;
    rcPaint = {0, 0, size.cx, size.cy};  // a new picture is painted whole
  }
  // The bits are written directly, so the area must lie within the picture.
  rcPaint = {std::max<LONG>(0, rcPaint.left), std::max<LONG>(0, rcPaint.top), std::min<LONG>(size.cx, rcPaint.right),
             std::min<LONG>(size.cy, rcPaint.bottom)};
  if (rcPaint.right > rcPaint.left && rcPaint.bottom > rcPaint.top) {
    // Repainted pixels start clear: where no control paints, nothing shows.
    GdiFlush();
    auto* bits = static_cast<uint32_t*>(m_pOffscreenBits);
    for (LONG y = rcPaint.top; y < rcPaint.bottom; ++y) {
      // In a picture 100 wide, row 2 from 10 to 20 covers pixels 210 to 219.
      std::fill(bits + y * size.cx + rcPaint.left, bits + y * size.cx + rcPaint.right, 0u);
    }
    CRenderClip clip;
    CRenderClip::GenerateClip(m_hDcOffscreen, rcPaint, clip);
    m_pRoot->DoPaint(m_hDcOffscreen, rcPaint);
  }
  POINT origin{0, 0};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, static_cast<BYTE>(m_nOpacity), AC_SRC_ALPHA};
  UpdateLayeredWindow(m_hWndPaint, nullptr, nullptr, nullptr, m_hDcOffscreen, &origin, 0, &blend, ULW_ALPHA);
}

void CPaintManagerUI::ReleaseOffscreen() {
  // A bitmap still selected into a DC cannot be deleted, so the old one goes back first.
  if (m_hDcOffscreen && m_hOldOffscreen) SelectObject(m_hDcOffscreen, m_hOldOffscreen);
  if (m_hbmpOffscreen) DeleteObject(m_hbmpOffscreen);
  if (m_hDcOffscreen) DeleteDC(m_hDcOffscreen);
  m_hDcOffscreen = nullptr;
  m_hbmpOffscreen = nullptr;
  m_hOldOffscreen = nullptr;
  m_pOffscreenBits = nullptr;
  m_szOffscreen = {0, 0};
}

SIZE CPaintManagerUI::GetClientSize() const {
  // Without a window the size given to SetClientSize holds, so a tree can be laid out with none.
  SIZE size = m_szClient;
  if (m_hWndPaint) glue::ClientSize(m_hWndPaint, &size);
  return size;
}

void CPaintManagerUI::SetClientSize(SIZE size) {
  m_szClient = size;
  NeedUpdate();
}

void CPaintManagerUI::UpdateLayout() {
  // Cleared before the early returns: a request made from here on must be able to post a paint
  // again.
  m_bPaintPosted = false;
  if (!m_pRoot) return;
  // A hidden window keeps m_bUpdateNeeded set, so the layout is still due once it is shown.
  if (m_hWndPaint && !glue::IsShown(m_hWndPaint)) return;
  SIZE client = GetClientSize();
  if (m_bUpdateNeeded || m_pRoot->IsUpdateNeeded()) {
    // Cleared before SetPos so that a control asking for a new layout during this one gets it next
    // time.
    m_bUpdateNeeded = false;
    m_pRoot->SetPos({0, 0, client.cx, client.cy}, false);
  }
  if (!m_bFirstLayoutDone) {
    m_bFirstLayoutDone = true;
    // A window hears "windowinit" once it has been drawn.
    if (m_hWndPaint) {
      m_bWindowInitPending = true;
      // A window made at its final size saw no WM_SIZE after its skin.
      ApplyWindowShape();
    } else {
      SendNotify(m_pRoot, DUI_MSGTYPE_WINDOWINIT);
    }
  }
}

int CPaintManagerUI::AddFont(LPCTSTR name, int size, bool bold, bool underline, bool italic) {
  TFontInfo font;
  font.sFontName = name;
  font.iSize = size > 0 ? size : 12;
  font.bBold = bold;
  font.bUnderline = underline;
  font.bItalic = italic;
  m_fonts.push_back(font);
  return static_cast<int>(m_fonts.size()) - 1;
}

const TFontInfo* CPaintManagerUI::GetFont(int index) const {
  if (index < 0 || index >= static_cast<int>(m_fonts.size())) return nullptr;
  return &m_fonts[static_cast<size_t>(index)];
}

void CPaintManagerUI::SetDefaultFont(LPCTSTR name, int size, bool bold, bool underline, bool italic) {
  m_defaultFont.sFontName = name;
  m_defaultFont.iSize = size > 0 ? size : 12;
  m_defaultFont.bBold = bold;
  m_defaultFont.bUnderline = underline;
  m_defaultFont.bItalic = italic;
  if (m_hDefaultFontHandle) DeleteObject(m_hDefaultFontHandle);
  m_hDefaultFontHandle = nullptr;
}

void CPaintManagerUI::AddDefaultAttributeList(LPCTSTR controlName, LPCTSTR attrList) {
  // A null list is stored as an empty one, so a lookup returns an empty string, not null.
  m_defaultAttrs[controlName] = attrList ? attrList : L"";
}

LPCTSTR CPaintManagerUI::GetDefaultAttributeList(LPCTSTR controlName) const {
  auto it = m_defaultAttrs.find(controlName);
  return it == m_defaultAttrs.end() ? nullptr : it->second.c_str();
}

CControlUI* CPaintManagerUI::FindControl(LPCTSTR name) const {
  if (!name) return nullptr;
  auto it = m_names.find(name);
  return it == m_names.end() ? nullptr : it->second;
}

CControlUI* CPaintManagerUI::FindControl(POINT pt) const {
  if (!m_pRoot) return nullptr;
  return m_pRoot->FindControl(FindFromPoint, &pt, UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST);
}

CControlUI* CPaintManagerUI::FindSubControlByName(CControlUI* parent, LPCTSTR name) const {
  if (!parent) parent = m_pRoot;
  if (!parent || !name) return nullptr;
  // Walks the tree instead of asking m_names, so it finds a control below `parent` even when
  // another elsewhere has the same name.
  return parent->FindControl(FindByName, const_cast<LPTSTR>(name), UIFIND_ALL);
}

CControlUI* CPaintManagerUI::FindSubControlByClass(CControlUI* parent, LPCTSTR className, int index) {
  if (!parent) parent = m_pRoot;
  if (!parent || !className) return nullptr;
  ClassWalk walk{className, index};
  return parent->FindControl(FindByClass, &walk, UIFIND_ALL);
}

CControlUI* CPaintManagerUI::FindSubControlByPoint(CControlUI* parent, POINT pt) const {
  if (!parent) parent = m_pRoot;
  if (!parent) return nullptr;
  return parent->FindControl(FindFromPoint, &pt, UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST);
}

void CPaintManagerUI::SetFocus(CControlUI* control) {
  if (control == m_pFocus) return;
  // A control that cannot take the focus leaves it where it is.
  if (control && (control->GetManager() != this || !control->IsVisible() || !control->IsEnabled())) return;
  if (m_pFocus) {
    CControlUI* old = m_pFocus;
    // m_pFocus is null during the kill-focus event, so a handler sees no focus; pSender is the
    // control about to get it, or null when the focus is just dropped.
    m_pFocus = nullptr;
    TEventUI event;
    event.Type = UIEVENT_KILLFOCUS;
    event.pSender = control;
    event.dwTimestamp = glue::Now();
    old->Event(event);
    SendNotify(old, DUI_MSGTYPE_KILLFOCUS);
  }
  if (control) {
    m_pFocus = control;
    TEventUI event;
    event.Type = UIEVENT_SETFOCUS;
    event.pSender = control;
    event.dwTimestamp = glue::Now();
    control->Event(event);
    SendNotify(control, DUI_MSGTYPE_SETFOCUS);
  }
}

bool CPaintManagerUI::SetNextTabControl(bool forward) {
  if (!m_pRoot) return false;
  std::vector<CControlUI*> stops;
  struct Walk {
    static CControlUI* Collect(CControlUI* c, LPVOID data) {
      if ((c->GetControlFlags() & UIFLAG_TABSTOP) && c->IsEnabled() && c->IsKeyboardEnabled())
        static_cast<std::vector<CControlUI*>*>(data)->push_back(c);
      return nullptr;
    }
  };
  m_pRoot->FindControl(Walk::Collect, &stops, UIFIND_VISIBLE | UIFIND_ENABLED);
  if (stops.empty()) return false;
  auto it = std::find(stops.begin(), stops.end(), m_pFocus);
  size_t next;
  if (it == stops.end()) {
    next = forward ? 0 : stops.size() - 1;
  } else {
    size_t at = static_cast<size_t>(it - stops.begin());
    // Wraps at both ends: of 3 stops, forward from 2 gives 3 % 3 = 0 and back from 0 gives 2 % 3 =
    // 2. Adding size - 1 avoids going below 0 in an unsigned type.
    next = forward ? (at + 1) % stops.size() : (at + stops.size() - 1) % stops.size();
  }
  SetFocus(stops[next]);
  return true;
}

bool CPaintManagerUI::SetTimer(CControlUI* control, UINT timerId, UINT elapse) {
  if (!control || !m_hWndPaint) return false;
  for (auto& timer : m_timers) {
    if (timer.sender == control && timer.id == timerId) {
      // Setting a running timer again restarts it.
      return glue::StartTimer(m_hWndPaint, timer.windowTimer, elapse);
    }
  }
  // Two controls may use the same id, so the window gets a number of the manager's own and
  // DispatchTimer maps it back.
  UINT windowTimer = m_uNextTimerId++;
  if (!glue::StartTimer(m_hWndPaint, windowTimer, elapse)) return false;
  m_timers.push_back({control, timerId, windowTimer});
  return true;
}

bool CPaintManagerUI::KillTimer(CControlUI* control, UINT timerId) {
  for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
    if (it->sender == control && it->id == timerId) {
      if (m_hWndPaint) glue::StopTimer(m_hWndPaint, it->windowTimer);
      m_timers.erase(it);
      return true;
    }
  }
  return false;
}

void CPaintManagerUI::KillTimer(CControlUI* control) {
  for (auto it = m_timers.begin(); it != m_timers.end();) {
    if (it->sender == control) {
      if (m_hWndPaint) glue::StopTimer(m_hWndPaint, it->windowTimer);
      it = m_timers.erase(it);
    } else {
      ++it;
    }
  }
}

void CPaintManagerUI::RemoveAllTimers() {
  for (auto& timer : m_timers) {
    if (m_hWndPaint) glue::StopTimer(m_hWndPaint, timer.windowTimer);
  }
  m_timers.clear();
}

bool CPaintManagerUI::HasTimer(CControlUI* control, UINT timerId) const {
  return std::any_of(m_timers.begin(), m_timers.end(),
                     [&](const TimerInfo& t) { return t.sender == control && t.id == timerId; });
}

void CPaintManagerUI::DispatchTimer(UINT windowTimer) {
  for (const auto& timer : m_timers) {
    if (timer.windowTimer != windowTimer) continue;
    TEventUI event;
    event.Type = UIEVENT_TIMER;
    event.pSender = timer.sender;
    event.wParam = timer.id;
    event.dwTimestamp = glue::Now();
    timer.sender->Event(event);
    // Leaves at once: the handler may have set or killed timers, after which the loop cannot go
    // on.
    return;
  }
}

void CPaintManagerUI::SetNotifyObserver(NotifyObserverFn observer, void* context) {
  g_observer = observer;
  g_observerContext = context;
}

void CPaintManagerUI::DeliverNotify(TNotifyUI& msg) {
  if (g_observer) g_observer(this, msg, g_observerContext);
  if (msg.pSender && !msg.pSender->OnNotify.IsEmpty()) msg.pSender->OnNotify(&msg);
  // A copy: a notifier may remove itself or others while handling.
  std::vector<INotifyUI*> notifiers = m_notifiers;
  for (auto* notifier : notifiers) {
    // Looked up in the live list, so a notifier removed by an earlier one, and perhaps deleted, is
    // not called.
    if (std::find(m_notifiers.begin(), m_notifiers.end(), notifier) != m_notifiers.end()) notifier->Notify(msg);
  }
}

void CPaintManagerUI::SendNotify(TNotifyUI& msg, bool async) {
  // Taken at the time of sending, so a queued message carries the mouse position of that moment,
  // not of its delivery.
  msg.ptMouse = m_ptLastMousePos;
  msg.dwTimestamp = glue::Now();
  if (msg.pSender && msg.sVirtualWnd.IsEmpty()) msg.sVirtualWnd = msg.pSender->GetVirtualWnd();
  if (async) {
    m_asyncNotify.push_back(msg);
    if (m_hWndPaint && !m_bDeferredPosted && glue::Post(m_hWndPaint, WMU_DEFERRED, 0, 0)) m_bDeferredPosted = true;
    return;
  }
  ++m_iDispatchDepth;
  DeliverNotify(msg);
  --m_iDispatchDepth;
  // Without a window no message will arrive to do the cleanup, so the outermost call does it; an
  // inner one must not, as the handlers above may still use the control.
  if (m_iDispatchDepth == 0 && !m_delayedCleanup.empty() && !m_hWndPaint) ProcessDeferred();
}

void CPaintManagerUI::SendNotify(CControlUI* control, LPCTSTR message, WPARAM wParam, LPARAM lParam, bool async) {
  TNotifyUI msg;
  msg.pSender = control;
  msg.sType = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  SendNotify(msg, async);
}

namespace {
template <class T>
bool AddUnique(std::vector<T*>& list, T* item) {
  // Null and duplicates are refused, so one removal is enough and no listener is called twice for
  // a message.
  if (!item || std::find(list.begin(), list.end(), item) != list.end()) return false;
  list.push_back(item);
  return true;
}
template <class T>
bool RemoveOne(std::vector<T*>& list, T* item) {
  auto it = std::find(list.begin(), list.end(), item);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}
}  // namespace

bool CPaintManagerUI::AddNotifier(INotifyUI* notifier) { return AddUnique(m_notifiers, notifier); }
bool CPaintManagerUI::RemoveNotifier(INotifyUI* notifier) { return RemoveOne(m_notifiers, notifier); }
bool CPaintManagerUI::AddPreMessageFilter(IMessageFilterUI* filter) { return AddUnique(m_preFilters, filter); }
bool CPaintManagerUI::RemovePreMessageFilter(IMessageFilterUI* filter) { return RemoveOne(m_preFilters, filter); }
bool CPaintManagerUI::AddMessageFilter(IMessageFilterUI* filter) { return AddUnique(m_filters, filter); }
bool CPaintManagerUI::RemoveMessageFilter(IMessageFilterUI* filter) { return RemoveOne(m_filters, filter); }

void CPaintManagerUI::AddDelayedCleanup(CControlUI* control) {
  if (!control) return;
  // Out of the tree at once: no lookups, events or timers reach it.
  struct Walk {
    static CControlUI* Reap(CControlUI* c, LPVOID data) {
      static_cast<CPaintManagerUI*>(data)->ReapObjects(c);
      return nullptr;
    }
  };
  control->FindControl(Walk::Reap, this, UIFIND_ALL);
  control->SetManager(this, nullptr, false);
  m_delayedCleanup.push_back(control);
  // Without a window and outside a dispatch the control is deleted here, so a caller must not use
  // it afterwards. During a dispatch SendNotify finishes the job; with a window the posted message
  // does.
  if (m_iDispatchDepth == 0 && !m_hWndPaint) {
    ProcessDeferred();
  } else if (m_hWndPaint && !m_bDeferredPosted && glue::Post(m_hWndPaint, WMU_DEFERRED, 0, 0)) {
    m_bDeferredPosted = true;
  }
}

void CPaintManagerUI::ReapObjects(CControlUI* control) {
  if (m_pFocus == control) m_pFocus = nullptr;
  if (m_pEventHover == control) m_pEventHover = nullptr;
  if (m_pEventClick == control) m_pEventClick = nullptr;
  if (m_pEventKey == control) m_pEventKey = nullptr;
  if (m_pToolTipOwner == control) HideToolTip();
  if (m_pRoot == control && !m_bDestroying) m_pRoot = nullptr;
  KillTimer(control);
  StopAnimation(control);
  CDuiString name = control->GetName();
  if (!name.IsEmpty()) {
    auto it = m_names.find(name.str());
    if (it != m_names.end() && it->second == control) m_names.erase(it);
  }
  // A queued notification would otherwise reach handlers with a pointer to a deleted control.
  for (auto it = m_asyncNotify.begin(); it != m_asyncNotify.end();) {
    it = it->pSender == control ? m_asyncNotify.erase(it) : it + 1;
  }
}

void CPaintManagerUI::ProcessDeferred() {
  // Cleared first so that work queued by the handlers below can post a new message.
  m_bDeferredPosted = false;
  while (!m_asyncNotify.empty()) {
    // Copied and taken off the queue before delivery, because a handler may add to the queue or
    // have ReapObjects erase from it.
    TNotifyUI msg = m_asyncNotify.front();
    m_asyncNotify.pop_front();
    ++m_iDispatchDepth;
    DeliverNotify(msg);
    --m_iDispatchDepth;
  }
  // Called from within a handler, this leaves deletion to a later call; controls up the stack may
  // still be in use.
  if (m_iDispatchDepth > 0) return;
  std::vector<CControlUI*> doomed;
  // Destructors may discard further controls; those land in the emptied list and wait for another
  // round, while this loop runs undisturbed.
  doomed.swap(m_delayedCleanup);
  for (auto* control : doomed) delete control;
}

}  // namespace Trostel
