// Common ground of the login window's tests: each test runs in its own copy
// of its program (CommonConfig.ini lives beside the executable, the network
// layer is a process-wide singleton) with Documents, the data-protection key
// and the named mutexes in the copy's folder; the skin comes from the source
// tree; the login window is created as the start-up creates it.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <trostel/UIlib.h>
#include <win/utf8.h>

#include "TestSupport.h"
#include "UiHarness.h"
#include "app/BuildSettings.h"
#include "tests/app/OwnFolder.h"
#include "ui/main/DlgLogin.h"

namespace logintest {

inline std::filesystem::path SourceRoot() {
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
}

// True inside the copy, with its folders set up; false in the original.
inline bool InOwnCopy() {
  if (!owntest::InOwnFolder()) return false;
  const std::string own = owntest::OwnFolder();
  setenv("VANTREL_DOCUMENTS", own.c_str(), 1);
  setenv("VANTREL_PROTECT_KEY_FILE", (own + "protect.key").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", own.c_str(), 1);
  Trostel::CPaintManagerUI::SetInstancePath(platform::WindowsPath(SourceRoot().string() + "/").c_str());
  return true;
}

// Every host of the deployment on one loopback address.
inline void PointHostsAt(const std::string& address) {
  const std::string file = owntest::OwnFolder() + "test.settings";
  testsupport::WriteFile(file, "DefaultChatHost=" + address + "\nDefaultServerHostList=" + address +
                                   "\nShopWebHost=" + address + "\nSupportWebHost=" + address +
                                   "\nTrackerHost=" + address + "\nStatisticsHost=" + address + "\n");
  setenv("VANTREL_SETTINGS", file.c_str(), 1);
  BuildSettings::Reload();
}

// The login window as the start-up creates it: 350 x 306, centred, shown.
inline CDlgLogin* OpenLoginWindow(trostel_test::UiHarness& ui, const std::wstring& account = L"",
                                  const std::wstring& password = L"") {
  CDlgLogin* dialog = nullptr;
  ui.Run([&] {
    dialog = new CDlgLogin;
    dialog->m_account = account;
    dialog->m_password = password;
    dialog->Create(nullptr, L"Kwellan在线客服", WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0x60008, 0, 0, 350, 306);
    dialog->CenterWindow();
    dialog->ShowWindow(true);
  });
  return dialog;
}

// The body of the second process of the duplicate-login tests, which the
// test starts with these variables: holds the named mutex until stopped.
constexpr char kHolderVariable[] = "VANTREL_LOGIN_MUTEX_HOLDER";
constexpr char kReadyVariable[] = "VANTREL_LOGIN_MUTEX_READY";
inline void HoldMutexUntilStopped() {
  const char* name = getenv(kHolderVariable);
  if (!name) GTEST_SKIP() << "only as the second process of a duplicate-login test";
  // The program's global environments may have moved the named objects
  // elsewhere before this body runs: back to the copy's folder, where the
  // test's window looks.
  ASSERT_TRUE(InOwnCopy());
  HANDLE mutex = CreateMutexW(nullptr, FALSE, platform::Utf8ToWide(name).c_str());
  ASSERT_NE(mutex, nullptr);
  testsupport::WriteFile(getenv(kReadyVariable), "ready");
  std::this_thread::sleep_for(std::chrono::seconds(60));
}

// Starts this program's copy as the holder of `name` and waits until it holds it.
inline bool StartMutexHolder(testsupport::ChildProcess& holder, const std::string& program, const std::string& name) {
  const std::string ready = owntest::OwnFolder() + "holder.ready";
  if (!holder.Start({owntest::OwnFolder() + program, "--gtest_filter=LoginMutexHolder.*"},
                    {{kHolderVariable, name}, {kReadyVariable, ready}}))
    return false;
  for (int i = 0; i < 400 && testsupport::ReadFile(ready).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return !testsupport::ReadFile(ready).empty();
}

}  // namespace logintest
