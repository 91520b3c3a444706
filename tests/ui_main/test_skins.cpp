// Every skin of the tree checked before it runs: the skin files under skin/
// (and fixture files under tests/**/skins/, which are meant to be valid),
// the skins the program writes itself, and the control names the code looks
// up by literal name, each of which some skin must define.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <trostel/UIlib.h>
#include <win/utf8.h>

#include "ui/main/KwMessageBox.h"

// GCC 12 reports std::function's members as maybe uninitialized where
// <regex> builds its automaton: a known false positive of its inliner
// (GCC bug 105562). <functional> comes through the tests' precompiled
// header, so the diagnostic is silenced here, after it, for this file.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>

using namespace Trostel;
namespace fs = std::filesystem;

namespace {

const fs::path kRoot = fs::path(__FILE__).parent_path().parent_path().parent_path();

// Tags that windows create in their CreateControl callback, each with the
// built-in tag whose attributes it takes.
const std::map<std::wstring, std::wstring> kCustomClasses = {
    {L"FriendList", L"List"},   {L"OrgList", L"List"},          {L"GroupList", L"List"},
    {L"RecentList", L"List"},   {L"KWSearchPanelUI", L"List"},
    {L"CustomerList", L"List"}, {L"ReplayList", L"List"},      {L"MsgUsers", L"List"},
    {L"MessageAssistList", L"List"}, {L"UserList", L"List"},
    {L"HotEmotion", L"HorizontalLayout"}, {L"QuickReplySetting", L"VerticalLayout"},
    {L"EmotionButton", L"Control"}, {L"TextEx", L"Text"},
};

// Names the code looks up in skins that come with windows still to be
// written, each with the skin that will define it.
const std::map<std::string, std::string> kAwaitedNames = {
    {"descpri", "the chat window's member and file rows, a template the chat window holds"},
    {"percent", "the chat window's member and file rows, a template the chat window holds"},
    {"progress", "the chat window's member and file rows, a template the chat window holds"},
    {"up", "the settings dialog's quick-reply tab, whose move buttons the page enables"},
    {"down", "the settings dialog's quick-reply tab, whose move buttons the page enables"},
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct NamedSkin {
  std::string origin;
  std::wstring xml;
};

std::vector<NamedSkin> SkinFiles() {
  std::vector<NamedSkin> skins;
  auto collect = [&](const fs::path& folder, bool onlySkinsFolders) {
    if (!fs::exists(folder)) return;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (!entry.is_regular_file() || entry.path().extension() != ".xml") continue;
      if (onlySkinsFolders && entry.path().parent_path().filename() != "skins") continue;
      skins.push_back({fs::relative(entry.path(), kRoot).string(), platform::Utf8ToWide(ReadFile(entry.path()))});
    }
  };
  collect(kRoot / "skin", false);
  collect(kRoot / "tests", true);
  return skins;
}

// The message box writes its skin from its text, type and check box.
std::vector<NamedSkin> WrittenSkins() {
  struct Variant {
    const wchar_t* text;
    UINT type;
    const wchar_t* check;
  };
  const Variant variants[] = {
      {L"短", MB_OK, nullptr},
      {L"一段很长的提示文字，一段很长的提示文字，一段很长的提示文字，一段很长的提示文字", 3 /* yes, no, cancel */ | MB_ICONQUESTION,
       L"不再提示"},
      {L"retry", 2 /* abort, retry, ignore */ | MB_ICONWARNING, nullptr},
  };
  std::vector<NamedSkin> skins;
  for (const Variant& v : variants) {
    CKwMessageBox box(v.text, nullptr, v.type, 0, v.check);
    skins.push_back({"CKwMessageBox type " + std::to_string(v.type), box.GetSkinFile().GetData()});
  }
  return skins;
}

// Literal names in FindControl(L"...") and FindSubControl...(..., L"...")
// outside the tests, with the file that looks each up.
std::map<std::string, std::string> LookedUpNames() {
  static const std::regex lookup(R"re(FindControl\(\s*L"([^"]+)"\s*\)|FindSubControl\w*\([^;"]*,\s*L"([^"]+)"\s*\))re");
  std::map<std::string, std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(kRoot)) {
    const fs::path relative = fs::relative(entry.path(), kRoot);
    const std::string top = relative.begin()->string();
    if (entry.is_directory() || top == "tests" || top == "bench" || top == "build" || top[0] == '.') continue;
    const std::string extension = entry.path().extension().string();
    if (extension != ".cpp" && extension != ".h") continue;
    const std::string text = ReadFile(entry.path());
    for (std::sregex_iterator it(text.begin(), text.end(), lookup), end; it != end; ++it)
      names.emplace((*it)[1].matched ? (*it)[1].str() : (*it)[2].str(), relative.string());
  }
  return names;
}

TEST(Skins, EverySkinOfTheTreeUsesOnlyWhatTrostelReads) {
  std::vector<NamedSkin> skins = SkinFiles();
  for (NamedSkin& written : WrittenSkins()) skins.push_back(std::move(written));
  for (const NamedSkin& skin : skins) {
    TSkinReport report;
    ASSERT_TRUE(CheckSkin(skin.xml.c_str(), report, kCustomClasses)) << skin.origin << " is no readable skin";
    for (const std::wstring& problem : report.problems)
      ADD_FAILURE() << skin.origin << ": " << platform::WideToUtf8(problem);
  }
}

TEST(Skins, EveryNameTheCodeLooksUpIsDefinedBySomeSkin) {
  std::set<std::string> defined;
  std::vector<NamedSkin> skins = SkinFiles();
  for (NamedSkin& written : WrittenSkins()) skins.push_back(std::move(written));
  for (const NamedSkin& skin : skins) {
    TSkinReport report;
    CheckSkin(skin.xml.c_str(), report, kCustomClasses);
    for (const std::wstring& name : report.names) defined.insert(platform::WideToUtf8(name));
  }
  const std::map<std::string, std::string> lookedUp = LookedUpNames();
  EXPECT_TRUE(lookedUp.count("closebtn")) << "the scan finds no lookups";
  for (const auto& [name, file] : lookedUp) {
    if (defined.count(name)) {
      EXPECT_FALSE(kAwaitedNames.count(name)) << "\"" << name << "\" is defined now: drop it from the awaited names";
      continue;
    }
    EXPECT_TRUE(kAwaitedNames.count(name)) << file << " looks up \"" << name << "\", which no skin defines";
  }
}

}  // namespace
