// A received customer message made into a stored chat record: the header
// from the message, the elements from its mark-up (starting the downloads
// of its pictures into the ChatFile folder), then the record stored unread
// in the local chat store. The workbench shows it only when it reads it
// back.
//
// Threads: the UI thread (the picture downloads report to `window`).
#pragma once

#include <memory>

#include <windows.h>

#include "model/ChatMsgRecord.h"

class CChat_Msg;

// Sender kinds of a stored line.
enum EIncomingKind { kIncomingCustomer = 0, kIncomingService = 2, kIncomingSystem = 3 };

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
