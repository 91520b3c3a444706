// The quick-reply model: the settings page's working copy of the groups and
// phrases, each entry marked with what was done to it since the server's list
// was read, until a commit of those marks is accepted.
#pragma once

#include <string>
#include <vector>

#include "model/FastReply.h"
#include "model/ReplySettings.h"

class CReplyModel {
 public:
  const std::vector<CFastReplyGroup>& Groups() const { return m_groups; }

  // Replaces everything with a list read from the store: kinds 0, nothing
  // pending, nothing awaiting the server; every entry gets a fresh key.
  void Load(std::vector<CFastReplyGroup> groups);

  // The add operations return the new entry's key; 0 when the place is unknown.
  // `afterKey` names the entry the new one follows (0: first).
  int AddGroup(int afterKey, const std::string& name);
  int AddPhrase(int groupKey, int afterKey, const std::string& text);
  // Appends an imported group with its phrases as new entries.
  int AppendGroup(const CFastReplyGroup& group);

  bool Rename(bool phrase, int key, const std::string& text);
  bool Remove(bool phrase, int key);
  bool Swap(bool phrase, int keyA, int keyB);

  const CFastReplyGroup* FindGroup(int key) const;
  const CFastReplyMessage* FindPhrase(int key) const;

  bool Pending() const { return m_pending; }
  // Fills the quick-reply section of a commit; false when nothing is pending.
  bool FillCommit(CReplySettings& settings) const;
  // The commit went out: deleted entries go, the marks are cleared and the
  // record sent is kept until the server answers.
  void Settle(const CReplySettings& sent);
  // The server refused the last record sent: its marks apply again.
  void Refused();
  bool AwaitingAnswer() const { return m_awaiting; }

 private:
  int NextKey() { return ++m_lastKey; }
  CFastReplyGroup* Group(int key);
  CFastReplyGroup* GroupOfPhrase(int key, size_t* index);
  // The group of a phrase about to be edited or deleted, marked for it.
  CFastReplyGroup* ChangePhraseOf(int key, size_t* index);
  void Touch() { m_pending = true; }

  std::vector<CFastReplyGroup> m_groups;
  std::vector<CFastReplyGroup> m_sent;
  bool m_awaiting = false;
  bool m_pending = false;
  int m_lastKey = 0;
};

// The change kinds' action words of the synchronisation request.
const char* ReplyActionWord(int changeType);
