/*
 * Turns a received customer message into a chat record and writes it to the local chat store. The
 * message's time is normalised first, then the header is filled and the mark-up parsed into
 * elements, which may start picture downloads. Building and storing are separate steps, so a
 * caller can keep the record, or skip storing a message that is already in the store. Failures are
 * logged and reported by return value.
 */
#include "datacenter/IncomingRecord.h"

#include <cstdint>
#include <cstdio>

#include "app/RunLog.h"
#include "app/StringConvert.h"
#include "localdb/ChatRecord.h"
#include "model/ChatMessages.h"

// The store and its day filters compare times as text: "2026-1-5 9:03:00"
// would sort after "2026-12-..." and read back as no date, so the message's
// time is written zero-padded. A time that is no date becomes the time of
// arrival rather than losing the message from today's view.
std::string StoredTime(const std::string& datetime) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  char tail = 0;
  // The extra %c catches trailing text: "2026-1-5 9:03:00" fills six fields and is accepted, while
  // "2026-1-5 9:03:00.5" fills seven and is rejected.
  const int fields = std::sscanf(datetime.c_str(), "%d-%d-%d %d:%d:%d%c", &year, &month, &day, &hour, &minute,
                                 &second, &tail);
  // The limits also keep each number within its padded width, so the result is always 19
  // characters and sorts correctly as text. Second 60 allows for a leap second.
  const bool valid = fields == 6 && year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= 31 &&
                     hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 60;
  if (!valid) {
    RUNLOG(LOG_ERROR, "received message without a valid time, stored with the time of arrival: ", datetime);
    return GetCurrentTimeStr();
  }
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
  return text;
}

int IncomingKindOf(int command) {
  switch (command) {
    case MF_TRANSFER_IN:
    case MF_TRANSFER_OUT:
    case MF_SHAKE:
    case MF_SEND_FAILED: return kIncomingSystem;
    case MF_HISTORY: return kIncomingService;
    // Any command not listed counts as an ordinary customer line.
    default: return kIncomingCustomer;
  }
}

std::unique_ptr<CChatMsgRecord> BuildIncomingRecord(const CChat_Msg& message, int kind, int leaveMark, HWND window) {
  // Session and sender are required; without either, nothing is parsed and no download starts.
  if (message.envSid.empty() || message.envFrom.empty()) {
    RUNLOG(LOG_ERROR, "received message without session or sender not stored, sid: ", message.envSid,
           ", from: ", message.envFrom);
    return nullptr;
  }
  ChatMsgHeader header;
  header.sid = message.envSid;
  header.stamp = StoredTime(message.envDatetime);
  header.pin = message.envFrom;
  header.messageType = leaveMark;
  header.flag = 0;  // unread until the conversation on screen reads it
  header.pId = message.pid;
  header.msgHaveFlag = kind;
  header.userLevel = message.panelInfo.level;
  header.userAddr = message.panelInfo.address;
  auto record = std::make_unique<CChatMsgRecord>(header);
  const HWND progress = kind == kIncomingSystem ? nullptr : window;
  // The parser takes the window as an int. Windows handles carry only 32 significant bits, so the
  // narrowing loses nothing.
  CChatMsgRecord::ParseHtml(message.json, *record, static_cast<int>(reinterpret_cast<intptr_t>(progress)), false);
  return record;
}

bool StoreIncomingRecord(const CChatMsgRecord& record) {
  const int result = LocalDAL::CChatRecord::AddMessage(record);
  if (result != 0) RUNLOG(LOG_ERROR, "received message not stored, code ", result, ", sid: ", record.sid);
  return result == 0;
}

int StoreIncomingMessage(const CChat_Msg& message, int kind, int leaveMark, HWND window, bool store) {
  std::unique_ptr<CChatMsgRecord> record = BuildIncomingRecord(message, kind, leaveMark, window);
  if (!record) return -1;
  // A failed store is logged but does not change the result: the task id is returned all the same.
  if (store) StoreIncomingRecord(*record);
  return record->downloadTaskId;
}
