/*
 * Keeps the editable list of quick replies and records on the entries what was done to them, so
 * that a commit can say what changed. Edits find entries by key, set marks and raise the pending
 * flag. A commit runs in order: FillCommit copies the list, Settle keeps that record and clears
 * the marks, and Refused merges the kept marks back into a list that may have been edited
 * meanwhile. Keys tie the two lists together, so they have to stay stable while an answer is
 * awaited.
 */
#include "ui/replies/ReplyModel.h"

#include <algorithm>

namespace {

// Gives the insertion point behind an entry. With keys 4, 7, 9 it points at 9 for 7, and at the
// end both for 9 and for an unknown 5, so callers have to check the key themselves.
template <typename T>
typename std::vector<T>::iterator AfterKey(std::vector<T>& entries, int afterKey) {
  if (afterKey == 0) return entries.begin();
  auto it = std::find_if(entries.begin(), entries.end(), [afterKey](const T& e) { return e.key == afterKey; });
  return it == entries.end() ? it : it + 1;
}

template <typename T>
T* ByKey(std::vector<T>& entries, int key) {
  for (T& entry : entries)
    if (entry.key == key) return &entry;
  return nullptr;
}

// An entry created in the client stays "created" whatever else happens to it
// before the server has it.
void Mark(int& kind, int mark) {
  if (kind != RCT_ADDED) kind = mark;
}

// The mark an entry gets back when the server refused the record that carried
// it as `sent` while the entry has since been marked `now`.
int Merge(int sent, int now) {
  // A later deletion wins. Otherwise a refused creation or update stays what it was, since the
  // server still lacks it: created, then renamed, remains created. Any other sent mark gives way
  // to a newer one, so children changed, then renamed, becomes updated.
  if (now == RCT_DELETED) return RCT_DELETED;
  if (sent == RCT_ADDED || sent == RCT_UPDATED) return sent;
  return now == 0 ? sent : now;
}

void MergePhrases(std::vector<CFastReplyMessage>& phrases, const std::vector<CFastReplyMessage>& sent) {
  for (const CFastReplyMessage& before : sent) {
    CFastReplyMessage* phrase = ByKey(phrases, before.key);
    if (!phrase) {
      // Settle has removed this phrase from the list, so it is put back, at the end, for its
      // deletion to be sent again.
      if (before.ChangeType == RCT_DELETED) phrases.push_back(before);
      continue;
    }
    phrase->ChangeType = Merge(before.ChangeType, phrase->ChangeType);
  }
}

// Entries created and deleted again between two answers leave no trace.
template <typename T>
void DropAddedThenDeleted(std::vector<T>& entries, const std::vector<T>& sent) {
  entries.erase(std::remove_if(entries.begin(), entries.end(),
                               [&sent](const T& e) {
                                 // After Settle a created entry has no mark, so Remove marks it
                                 // deleted instead of erasing it. Once the creation is refused,
                                 // the server has nothing to delete.
                                 if (e.ChangeType != RCT_DELETED) return false;
                                 auto it = std::find_if(sent.begin(), sent.end(),
                                                        [&e](const T& s) { return s.key == e.key; });
                                 return it != sent.end() && it->ChangeType == RCT_ADDED;
                               }),
                entries.end());
}

}  // namespace

const char* ReplyActionWord(int changeType) {
  static const char* const kWords[] = {"NONE", "ADD", "DEL", "UPD", "CHILD"};
  // The kind is the index, so the order of kWords has to follow the numeric kinds; anything
  // outside 0 to 4 gives "NONE".
  return changeType >= 0 && changeType <= 4 ? kWords[changeType] : "NONE";
}

void CReplyModel::Load(std::vector<CFastReplyGroup> groups) {
  m_groups = std::move(groups);
  for (CFastReplyGroup& group : m_groups) {
    // The counter goes on across loads, so a key held from the previous list finds nothing in the
    // new one.
    group.key = NextKey();
    group.ChangeType = 0;
    for (CFastReplyMessage& phrase : group.msgList) {
      phrase.key = NextKey();
      phrase.ChangeType = 0;
    }
  }
  m_sent.clear();
  m_awaiting = false;
  m_pending = false;
}

CFastReplyGroup* CReplyModel::Group(int key) { return key ? ByKey(m_groups, key) : nullptr; }

// Groups and phrases draw their keys from one counter, so a group's key finds no phrase. `index`
// is written only on success.
CFastReplyGroup* CReplyModel::GroupOfPhrase(int key, size_t* index) {
  for (CFastReplyGroup& group : m_groups)
    for (size_t i = 0; i < group.msgList.size(); ++i)
      if (group.msgList[i].key == key) {
        *index = i;
        return &group;
      }
  return nullptr;
}

CFastReplyGroup* CReplyModel::ChangePhraseOf(int key, size_t* index) {
  CFastReplyGroup* group = GroupOfPhrase(key, index);
  if (!group) return nullptr;
  Touch();
  // A renamed group is sent whole; its mark says more than "a phrase changed".
  if (group->ChangeType != RCT_UPDATED) Mark(group->ChangeType, RCT_CHILDREN_CHANGED);
  return group;
}

const CFastReplyGroup* CReplyModel::FindGroup(int key) const {
  return const_cast<CReplyModel*>(this)->Group(key);
}

const CFastReplyMessage* CReplyModel::FindPhrase(int key) const {
  size_t index = 0;
  const CFastReplyGroup* group = const_cast<CReplyModel*>(this)->GroupOfPhrase(key, &index);
  return group ? &group->msgList[index] : nullptr;
}

int CReplyModel::AddGroup(int afterKey, const std::string& name) {
  auto at = AfterKey(m_groups, afterKey);
  // The end iterator means either the last entry or an unknown key; the second lookup tells them
  // apart before anything is changed.
  if (afterKey && at == m_groups.end() && !Group(afterKey)) return 0;
  Touch();
  CFastReplyGroup group;
  group.key = NextKey();
  group.name = name;
  group.ChangeType = RCT_ADDED;
  m_groups.insert(at, group);
  return group.key;
}

int CReplyModel::AddPhrase(int groupKey, int afterKey, const std::string& text) {
  CFastReplyGroup* group = Group(groupKey);
  if (!group) return 0;
  auto at = AfterKey(group->msgList, afterKey);
  if (afterKey && at == group->msgList.end() && !ByKey(group->msgList, afterKey)) return 0;
  Touch();
  CFastReplyMessage phrase;
  phrase.key = NextKey();
  phrase.message = text;
  phrase.ChangeType = RCT_ADDED;
  group->msgList.insert(at, phrase);
  return phrase.key;
}

int CReplyModel::AppendGroup(const CFastReplyGroup& imported) {
  Touch();
  CFastReplyGroup group = imported;
  group.key = NextKey();
  group.id = 0;
  group.ChangeType = RCT_ADDED;
  for (CFastReplyMessage& phrase : group.msgList) {
    phrase.key = NextKey();
    phrase.id = 0;
    phrase.ChangeType = RCT_ADDED;
  }
  m_groups.push_back(group);
  return group.key;
}

bool CReplyModel::Rename(bool phrase, int key, const std::string& text) {
  if (!phrase) {
    CFastReplyGroup* group = Group(key);
    if (!group) return false;
    Touch();
    Mark(group->ChangeType, RCT_UPDATED);
    group->name = text;
    return true;
  }
  size_t index = 0;
  CFastReplyGroup* group = ChangePhraseOf(key, &index);
  if (!group) return false;
  Mark(group->msgList[index].ChangeType, RCT_UPDATED);
  group->msgList[index].message = text;
  return true;
}

bool CReplyModel::Remove(bool phrase, int key) {
  if (!phrase) {
    auto it = std::find_if(m_groups.begin(), m_groups.end(), [key](const CFastReplyGroup& g) { return g.key == key; });
    if (it == m_groups.end()) return false;
    Touch();
    // The server does not have an entry still marked created, so it simply goes; others stay in
    // the list, marked, to carry the deletion into the commit.
    if (it->ChangeType == RCT_ADDED)
      m_groups.erase(it);
    else
      it->ChangeType = RCT_DELETED;
    return true;
  }
  size_t index = 0;
  CFastReplyGroup* group = ChangePhraseOf(key, &index);
  if (!group) return false;
  if (group->msgList[index].ChangeType == RCT_ADDED)
    group->msgList.erase(group->msgList.begin() + static_cast<long>(index));
  else
    group->msgList[index].ChangeType = RCT_DELETED;
  return true;
}

bool CReplyModel::Swap(bool phrase, int keyA, int keyB) {
  if (!phrase) {
    CFastReplyGroup* a = Group(keyA);
    CFastReplyGroup* b = Group(keyB);
    if (!a || !b) return false;
    Touch();
    Mark(a->ChangeType, RCT_UPDATED);
    Mark(b->ChangeType, RCT_UPDATED);
    // Whole entries change places, keys and marks included, so keys held by callers still lead to
    // the same group.
    std::swap(*a, *b);
    return true;
  }
  size_t ia = 0, ib = 0;
  CFastReplyGroup* group = GroupOfPhrase(keyA, &ia);
  if (!group || GroupOfPhrase(keyB, &ib) != group) return false;
  Touch();
  // The phrases' own marks do not express their order, so the group carries the change.
  Mark(group->ChangeType, RCT_UPDATED);
  std::swap(group->msgList[ia], group->msgList[ib]);
  return true;
}

bool CReplyModel::FillCommit(CReplySettings& settings) const {
  settings.fastReplyChanged = m_pending ? 1 : 0;
  if (m_pending) settings.fastReply.groupList = m_groups;
  return m_pending;
}

void CReplyModel::Settle(const CReplySettings& sent) {
  // Only the latest record is kept; Load or Refused ends the wait.
  m_sent = sent.fastReply.groupList;
  m_awaiting = true;
  m_pending = false;
  m_groups.erase(std::remove_if(m_groups.begin(), m_groups.end(),
                                [](const CFastReplyGroup& g) { return g.ChangeType == RCT_DELETED; }),
                 m_groups.end());
  for (CFastReplyGroup& group : m_groups) {
    group.ChangeType = 0;
    group.msgList.erase(std::remove_if(group.msgList.begin(), group.msgList.end(),
                                       [](const CFastReplyMessage& p) { return p.ChangeType == RCT_DELETED; }),
                        group.msgList.end());
    for (CFastReplyMessage& phrase : group.msgList) phrase.ChangeType = 0;
  }
}

void CReplyModel::Refused() {
  if (!m_awaiting) return;
  for (const CFastReplyGroup& before : m_sent) {
    CFastReplyGroup* group = Group(before.key);
    if (!group) {
      if (before.ChangeType == RCT_DELETED) m_groups.push_back(before);
      continue;
    }
    group->ChangeType = Merge(before.ChangeType, group->ChangeType);
    MergePhrases(group->msgList, before.msgList);
    DropAddedThenDeleted(group->msgList, before.msgList);
  }
  // Needs both the merged marks and m_sent, so it runs between the loop and the clear.
  DropAddedThenDeleted(m_groups, m_sent);
  m_sent.clear();
  m_awaiting = false;
  m_pending = true;
}
