// A received customer message made into a stored chat record: the header
// from the message, the elements from its mark-up (starting the downloads
// of its pictures into the ChatFile folder), then the record stored unread
// in the local chat store. The data centre stores live messages this way
// before they are acknowledged; the workbench stores what reaches it
// unstored (transferred history) and shows both only when it reads them
// back.
//
// Threads: any; the picture downloads report to `window`.
#pragma once

#include <memory>
#include <string>

#include <windows.h>

#include "model/ChatMsgRecord.h"

class CChat_Msg;

// A received time as the store keeps it: "YYYY-MM-DD hh:mm:ss", zero-padded;
// a time that is no date becomes the time of arrival (logged).
std::string StoredTime(const std::string& datetime);

// Sender kinds of a stored line.
enum EIncomingKind { kIncomingCustomer = 0, kIncomingService = 2, kIncomingSystem = 3 };

// The kind a live customer message is stored as, by its body command:
// transfers, shakes and failed sends are system lines, history "客服" lines.
int IncomingKindOf(int command);

// The record of one received message: session, sender, time (as
// "YYYY-MM-DD hh:mm:ss"), level, address, pid, leave mark and kind, unread,
// owning its elements. Picture downloads report to `window` for customer
// and "客服" lines, to no window for system lines; the record holds their
// task id (-1 when none was started).
std::unique_ptr<CChatMsgRecord> BuildIncomingRecord(const CChat_Msg& message, int kind, int leaveMark, HWND window);

// Stores the record unread; false (logged) when the store failed.
bool StoreIncomingRecord(const CChatMsgRecord& record);

// Builds the record and, with `store`, stores it; returns the record's
// download task id, -1 when no picture download is pending. Pass store
// false when the message was already stored on arrival.
int StoreIncomingMessage(const CChat_Msg& message, int kind, int leaveMark, HWND window, bool store = true);
