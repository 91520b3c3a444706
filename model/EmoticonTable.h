// The built-in emoticons: codes "#E-" plus two or three characters, each
// standing for a GIF below the program's Emoticons folder. The maps are built
// once at start-up and only read afterwards, so they need no lock.
#pragma once

#include <map>
#include <string>

#include <windows.h>

// Program folder + "Emoticons", without a trailing backslash.
std::wstring GetEmoticonsFolder();
// Host of the web emoticon pictures (setting "EmoticonImageHost").
const std::string& EmoticonImageHost();

extern std::map<std::wstring, std::wstring> CodeToFileMap;
extern std::map<std::wstring, std::wstring> FileToCodeMap;

bool BuildEmoticonTable();
// File name relative to the Emoticons folder; empty for an unknown code.
std::wstring FindEmoticonFile(const std::wstring& code);
std::string GetEmoticonFileByCode(const std::string& code);
// Looks up the part of a full picture path after the Emoticons folder and one
// separator; `code` is left unchanged when nothing is found.
void FindEmoticonCode(const std::wstring& path, std::wstring& code);
// The first known code at or after `start`: its position, length and file.
bool FindNextEmoticonCode(const std::wstring& text, size_t start, size_t& position, size_t& length,
                          std::wstring& file);
void EmoticonCodesToWebHtml(std::wstring& text, size_t start);
// Feeds text runs and emoticon pictures into the window's input box as
// WM_INSERT_TEXT and WM_INSERT_IMAGE.
void SendTextWithEmoticons(const std::wstring& text, HWND window, size_t start);

constexpr UINT WM_INSERT_IMAGE = 0x8066;
constexpr UINT WM_INSERT_TEXT = 0x806A;
