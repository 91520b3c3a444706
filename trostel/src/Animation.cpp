// The animation clock of a window: every animated picture it shows advances
// on one window timer, set for the next frame due, so pictures cost nothing
// while none is shown.
#include <algorithm>

#include "trostel/PaintManager.h"
#include "WindowGlue.h"

namespace Trostel {

namespace {

// Frames without a usable delay play at ten a second, as browsers show them.
UINT FrameDelay(const std::vector<UINT>& delays, int frame) {
  UINT delay = frame < static_cast<int>(delays.size()) ? delays[static_cast<size_t>(frame)] : 0;
  return delay < 20 ? 100 : delay;
}

// Signed: the tick count wraps.
bool Reached(DWORD now, DWORD due) { return static_cast<LONG>(now - due) >= 0; }

}  // namespace

int CPaintManagerUI::GetImageFrame(const CControlUI* owner, const TImageInfo* image) {
  if (!owner) return 0;
  return GetImageFrame(owner, image, image, owner->GetPos());
}

int CPaintManagerUI::GetImageFrame(const CControlUI* owner, const void* key, const TImageInfo* image,
                                   const RECT& rc) {
  if (!owner || !image || image->FrameCount() < 2) return 0;
  const bool ownRect = key != image;
  for (auto& animation : m_animations) {
    if (animation.owner == owner && animation.key == key) {
      animation.painted = true;
      animation.rc = rc;
      return animation.frame;
    }
  }
  if (!m_hWndPaint || m_bDestroying) return 0;
  std::vector<UINT> delays = image->delays;
  delays.resize(image->frames.size(), 0);
  DWORD due = glue::Now() + FrameDelay(delays, 0);
  m_animations.push_back({owner, key, std::move(delays), 0, due, rc, ownRect, true});
  ArmAnimationClock();
  return 0;
}

void CPaintManagerUI::StopAnimation(const CControlUI* owner, const void* key) {
  size_t before = m_animations.size();
  m_animations.erase(std::remove_if(m_animations.begin(), m_animations.end(),
                                    [&](const AnimationInfo& a) { return a.owner == owner && (!key || a.key == key); }),
                     m_animations.end());
  if (m_animations.size() != before) ArmAnimationClock();
}

void CPaintManagerUI::ArmAnimationClock() {
  if (!m_hWndPaint) return;
  if (m_animations.empty()) {
    glue::StopTimer(m_hWndPaint, kAnimationTimerId);
    return;
  }
  DWORD now = glue::Now();
  LONG wait = 0x7FFFFFFF;
  for (const auto& animation : m_animations) wait = std::min(wait, static_cast<LONG>(animation.due - now));
  glue::StartTimer(m_hWndPaint, kAnimationTimerId, static_cast<UINT>(std::max<LONG>(wait, USER_TIMER_MINIMUM)));
}

void CPaintManagerUI::OnAnimationTimer() {
  DWORD now = glue::Now();
  std::vector<RECT> repaint;
  for (auto it = m_animations.begin(); it != m_animations.end();) {
    AnimationInfo& a = *it;
    if (!Reached(now, a.due)) {
      ++it;
      continue;
    }
    // Not painted since its last frame, or hidden now: nobody sees it.
    if (!a.painted || !a.owner->IsVisible()) {
      it = m_animations.erase(it);
      continue;
    }
    int count = static_cast<int>(a.delays.size());
    // Late ticks skip frames rather than slow the picture down.
    for (int guard = 0; Reached(now, a.due); ++guard) {
      a.frame = (a.frame + 1) % count;
      if (guard >= count) {
        a.due = now + FrameDelay(a.delays, a.frame);
        break;
      }
      a.due += FrameDelay(a.delays, a.frame);
    }
    a.painted = false;
    repaint.push_back(a.ownRect ? a.rc : a.owner->GetPos());
    ++it;
  }
  ArmAnimationClock();
  for (const RECT& rc : repaint) Invalidate(rc);
}

}  // namespace Trostel
