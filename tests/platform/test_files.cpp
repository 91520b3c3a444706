/*
 * Exercises the platform's Win32 file calls on real files in a temporary folder. Tests mostly
 * prepare files with plain helpers, act on them through Windows paths, and read the result back by
 * the native path, so a mistake in the Win32 layer cannot hide itself. The fixture owns the folder
 * and translates names between the two forms. Much of the code is about what open handles and
 * OpenFileMark forbid to others, and about leaving POSIX locks intact. Last errors are read
 * straight after the call they belong to, because a later call may overwrite them.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

// GoogleTest builds a new fixture object for each test, so every test has its own TempDir and
// names such as "old" or "data" can be reused freely.
class FilesTest : public ::testing::Test {
 protected:
  // The Windows form of a path in the temporary folder.
  std::wstring W(const std::string& name) { return platform::WindowsPath(temp.file(name)); }
  // Asks the system directly by native path instead of going through the Win32 calls under test.
  // Any failure of stat counts as absent.
  bool Exists(const std::string& name) {
    struct stat info;
    return stat(temp.file(name).c_str(), &info) == 0;
  }
  // Refusal shows as INVALID_HANDLE_VALUE with the reason in GetLastError. A handle that does open
  // belongs to the caller, who must close it, or its share mode goes on refusing later opens.
  HANDLE Open(const std::string& name, DWORD access, DWORD share, DWORD disposition) {
    return CreateFileW(W(name).c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  // Makes a single read of at most 64 bytes from the current position, so longer contents would be
  // cut. At end of file it returns an empty string, with the read itself still expected to
  // succeed.
  std::string ReadAll(HANDLE file) {
    std::string out(64, '\0');
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(file, out.data(), static_cast<DWORD>(out.size()), &read, nullptr));
    out.resize(read);
    return out;
  }
  testsupport::TempDir temp;
};

// The rows run in order and depend on it: the first OPEN_ALWAYS creates "new3" and the second must
// then find it. "missing" must stay missing, so no row may create it.
TEST_F(FilesTest, CreationDispositions) {
  testsupport::WriteFile(temp.file("old"), "abc");
  struct Case {
    const char* name;
    DWORD disposition;
    bool opens;
    // Checked for successful opens as well. CREATE_ALWAYS and OPEN_ALWAYS succeed on an existing
    // file yet report ERROR_ALREADY_EXISTS, which is how a caller learns that the file was there
    // before.
    DWORD error;
    // Null where no file should exist afterwards, which skips the check of the contents.
    const char* contentsAfter;
  } cases[] = {
      {"old", CREATE_NEW, false, ERROR_FILE_EXISTS, "abc"},
      {"new1", CREATE_NEW, true, ERROR_SUCCESS, ""},
      {"old", CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, ""},
      {"new2", CREATE_ALWAYS, true, ERROR_SUCCESS, ""},
      {"missing", OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
      {"nodir/missing", OPEN_EXISTING, false, ERROR_PATH_NOT_FOUND, nullptr},
      {"new3", OPEN_ALWAYS, true, ERROR_SUCCESS, ""},
      {"new3", OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, ""},
      {"missing", TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " disposition " + std::to_string(c.disposition));
    HANDLE file = Open(c.name, GENERIC_READ | GENERIC_WRITE, 0, c.disposition);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(file != INVALID_HANDLE_VALUE, c.opens);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (c.contentsAfter) {
      EXPECT_EQ(testsupport::ReadFile(temp.file(c.name)), c.contentsAfter);
    }
    // CREATE_ALWAYS empties "old", so its text is put back after each row that used it. The
    // std::string makes this a comparison of text and not of pointers.
    if (c.name == std::string("old")) testsupport::WriteFile(temp.file("old"), "abc");
  }
  // A folder is no file.
  CreateDirectoryW(W("folder").c_str(), nullptr);
  EXPECT_EQ(Open("folder", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(FilesTest, ReadWriteSeekSizeAndTruncate) {
  HANDLE file = Open("data", GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, "hello world", 11, &written, nullptr));
  EXPECT_EQ(written, 11u);
  // Starts at a value other than the expected 0, so the check proves that the call wrote the high
  // half.
  DWORD high = 7;
  EXPECT_EQ(GetFileSize(file, &high), 11u);
  EXPECT_EQ(high, 0u);
  // Five back from the end of 11 bytes is offset 6, where "world" begins.
  EXPECT_EQ(SetFilePointer(file, -5, nullptr, FILE_END), 6u);
  EXPECT_EQ(ReadAll(file), "world");
  EXPECT_EQ(ReadAll(file), "");  // end of file: success, nothing read
  // A position before the start of the file is refused, and the failure is told apart from a real
  // offset by GetLastError.
  EXPECT_EQ(SetFilePointer(file, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
  LARGE_INTEGER move, position;
  move.QuadPart = 5;
  ASSERT_TRUE(SetFilePointerEx(file, move, &position, FILE_BEGIN));
  EXPECT_EQ(position.QuadPart, 5);
  // Cuts the file at the current position, which the seek above left at 5, so "hello world"
  // becomes "hello".
  ASSERT_TRUE(SetEndOfFile(file));
  ASSERT_TRUE(FlushFileBuffers(file));
  LARGE_INTEGER size;
  ASSERT_TRUE(GetFileSizeEx(file, &size));
  EXPECT_EQ(size.QuadPart, 5);
  CloseHandle(file);
  EXPECT_EQ(testsupport::ReadFile(temp.file("data")), "hello");

  HANDLE readOnly = Open("data", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  EXPECT_FALSE(WriteFile(readOnly, "x", 1, &written, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(readOnly);
  // The handle has just been closed. Zero bytes and no buffer are passed, so the refusal can only
  // be about the handle.
  EXPECT_FALSE(ReadFile(readOnly, nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// Sharing is checked both ways: the new access against the share modes of the handles already
// open, and the new share mode against the access those handles already have.
TEST_F(FilesTest, ShareModesOfOpenHandles) {
  testsupport::WriteFile(temp.file("shared"), "x");
  HANDLE reader = Open("shared", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  // Another reader is fine; a writer is refused by the reader's share mode,
  // and a reader that shares nothing is refused by the first reader.
  HANDLE second = Open("shared", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  EXPECT_NE(second, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Open("shared", GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(Open("shared", GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  // Refused before truncating.
  EXPECT_EQ(Open("shared", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  // CREATE_ALWAYS would have emptied the file, so the surviving "x" shows that sharing is decided
  // before the contents are touched.
  EXPECT_EQ(testsupport::ReadFile(temp.file("shared")), "x");
  CloseHandle(second);
  CloseHandle(reader);
  // With both readers closed, even an open that shares nothing succeeds, so CloseHandle must have
  // given up their claims on the file.
  HANDLE writer = Open("shared", GENERIC_WRITE, 0, OPEN_EXISTING);
  EXPECT_NE(writer, INVALID_HANDLE_VALUE);
  CloseHandle(writer);
}

TEST_F(FilesTest, OpenFilesCannotBeDeletedMovedOrCopiedOver) {
  testsupport::WriteFile(temp.file("open.db"), "db");
  testsupport::WriteFile(temp.file("other"), "other");
  // Shares reading and writing but not deletion, which is why removing or renaming the file must
  // be refused while this handle is open.
  HANDLE file = Open("open.db", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // The calls are wrapped in functions so that each runs only when the loop reaches it, right
  // before its error is read.
  struct Attempt {
    const char* what;
    std::function<BOOL()> run;
  } attempts[] = {
      {"delete", [&] { return DeleteFileW(W("open.db").c_str()); }},
      {"copy over", [&] { return CopyFileW(W("other").c_str(), W("open.db").c_str(), FALSE); }},
      {"move away", [&] { return MoveFileW(W("open.db").c_str(), W("moved.db").c_str()); }},
      {"replace", [&] { return MoveFileExW(W("other").c_str(), W("open.db").c_str(), MOVEFILE_REPLACE_EXISTING); }},
  };
  for (const auto& attempt : attempts) {
    SCOPED_TRACE(attempt.what);
    EXPECT_FALSE(attempt.run());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    // Checked after every attempt, since a refused call must leave the file whole, and the next
    // attempt relies on finding it unchanged.
    EXPECT_EQ(testsupport::ReadFile(temp.file("open.db")), "db");
  }
  // Copying from an open file is fine.
  EXPECT_TRUE(CopyFileW(W("open.db").c_str(), W("copy.db").c_str(), TRUE));
  EXPECT_EQ(testsupport::ReadFile(temp.file("copy.db")), "db");
  CloseHandle(file);
  // The same copy that was refused above now works, so the open handle was the sole obstacle.
  // "other" is still there to copy because the refused replace did not take it away.
  EXPECT_TRUE(CopyFileW(W("other").c_str(), W("open.db").c_str(), FALSE));
  EXPECT_EQ(testsupport::ReadFile(temp.file("open.db")), "other");
  EXPECT_TRUE(DeleteFileW(W("open.db").c_str()));
  EXPECT_FALSE(Exists("open.db"));
}

// Files opened outside CreateFileW must be protected too, either by opening them with
// platform::FOpen or by holding an OpenFileMark for as long as they are open.
TEST_F(FilesTest, FilesOpenedThroughTheCLibraryCanBeMarked) {
  FILE* log = platform::FOpen(W("debug.log"), "ab");
  ASSERT_NE(log, nullptr);
  EXPECT_FALSE(DeleteFileW(W("debug.log").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(MoveFileExW(W("debug.log").c_str(), W("debug.log1").c_str(), MOVEFILE_REPLACE_EXISTING));
  // After platform::FClose the same move that was refused a moment ago succeeds, so closing also
  // ends the protection.
  EXPECT_EQ(platform::FClose(log), 0);
  EXPECT_TRUE(MoveFileExW(W("debug.log").c_str(), W("debug.log1").c_str(), MOVEFILE_REPLACE_EXISTING));

  testsupport::WriteFile(temp.file("Message.db"), "sqlite");
  {
    platform::OpenFileMark mark(temp.file("Message.db"));
    EXPECT_TRUE(mark.active());
    // Ownership passes to the new mark, and the file must stay protected by it. Both objects end
    // with the block, after which the delete has to succeed.
    platform::OpenFileMark moved(std::move(mark));
    EXPECT_FALSE(CopyFileW(W("debug.log1").c_str(), W("Message.db").c_str(), FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    // Marked files keep their C-runtime sharing: readers and writers welcome.
    HANDLE reader = Open("Message.db", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    CloseHandle(reader);
  }
  EXPECT_TRUE(DeleteFileW(W("Message.db").c_str()));
  // There is no such file to mark, so the mark is inactive, and callers can tell by asking
  // active().
  EXPECT_FALSE(platform::OpenFileMark(temp.file("gone")).active());
}

// Whether another process sees a write lock on the first byte of the file.
bool LockedForOthers(const std::string& path) {
  // POSIX locks belong to a process, and F_GETLK does not report the caller's own. The question
  // therefore has to come from a child process.
  pid_t child = fork();
  if (child == 0) {
    int fd = open(path.c_str(), O_RDWR);
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_len = 1;
    // F_GETLK overwrites the probe with the lock in the way, or sets F_UNLCK if there is none.
    // Exit code 0 means locked, and a failed open or query counts as not locked. _exit keeps the
    // child from running the test program's own cleanup.
    _exit(fd >= 0 && fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK ? 0 : 1);
  }
  int status = -1;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// When a process closes any descriptor of a file, POSIX drops all locks that process holds on the
// file, even those taken through another descriptor. The platform must therefore not open and
// close a marked file carelessly, or a database would lose its lock unnoticed.
TEST_F(FilesTest, OurDescriptorsLeaveTheLocksOfCLibrariesAlone) {
  // As SQLite does: an open descriptor with a POSIX lock, marked open.
  testsupport::WriteFile(temp.file("locked.db"), "db");
  int fd = open(temp.file("locked.db").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  platform::OpenFileMark mark(fd);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_len = 1;
  ASSERT_EQ(fcntl(fd, F_SETLK, &lock), 0);
  // Confirms that the probe sees the lock at all, otherwise the later check would prove nothing.
  ASSERT_TRUE(LockedForOthers(temp.file("locked.db")));
  EXPECT_TRUE(CopyFileW(W("locked.db").c_str(), W("backup.db").c_str(), FALSE));
  HANDLE reader = Open("locked.db", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);
  CloseHandle(reader);
  // A refused open is a third way to lose the lock, after the copy and the ordinary open and
  // close, because it too might open a descriptor and close it again.
  EXPECT_EQ(Open("locked.db", GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_TRUE(LockedForOthers(temp.file("locked.db")));
  // The mark is given up while the descriptor is still open, and only then does close release the
  // lock, as the last check shows.
  mark = platform::OpenFileMark();
  close(fd);
  EXPECT_FALSE(LockedForOthers(temp.file("locked.db")));
}

TEST_F(FilesTest, MoveFileKeepsAnExistingTargetUnlessAskedToReplace) {
  testsupport::WriteFile(temp.file("a"), "A");
  testsupport::WriteFile(temp.file("b"), "B");
  EXPECT_FALSE(MoveFileW(W("a").c_str(), W("b").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // With no flags, MoveFileExW behaves as MoveFileW does and leaves the target alone.
  EXPECT_FALSE(MoveFileExW(W("a").c_str(), W("b").c_str(), 0));
  EXPECT_EQ(testsupport::ReadFile(temp.file("b")), "B");
  EXPECT_TRUE(MoveFileExW(W("a").c_str(), W("b").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(testsupport::ReadFile(temp.file("b")), "A");
  EXPECT_FALSE(Exists("a"));
  EXPECT_TRUE(MoveFileW(W("b").c_str(), W("c").c_str()));
  EXPECT_FALSE(MoveFileW(W("b").c_str(), W("d").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  EXPECT_TRUE(CopyFileW(W("c").c_str(), W("c2").c_str(), TRUE));
  // TRUE means fail if the target exists, so the first copy passes and this one does not. The
  // error is ERROR_FILE_EXISTS, whereas a refused move reports ERROR_ALREADY_EXISTS.
  EXPECT_FALSE(CopyFileW(W("c").c_str(), W("c2").c_str(), TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_FALSE(CopyFileW(W("none").c_str(), W("c3").c_str(), FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(FilesTest, FoldersAndAttributes) {
  EXPECT_TRUE(CreateDirectoryW(W("dir").c_str(), nullptr));
  EXPECT_FALSE(CreateDirectoryW(W("dir").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(CreateDirectoryW(W("none\\dir").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(GetFileAttributesW(W("dir").c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  testsupport::WriteFile(temp.file("dir/f"), "12345");
  EXPECT_EQ(GetFileAttributesW(W("dir\\f").c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
  WIN32_FILE_ATTRIBUTE_DATA data;
  // The path holds two backslashes in a row here, and they must count as one separator.
  ASSERT_TRUE(GetFileAttributesExW(W("dir\\\\f").c_str(), GetFileExInfoStandard, &data));
  EXPECT_EQ(data.nFileSizeLow, 5u);
  EXPECT_GT(data.ftLastWriteTime.dwHighDateTime, 0x01D00000u);  // after 2014
  EXPECT_EQ(GetFileAttributesW(W("missing").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(DeleteFileW(W("dir").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // A folder goes only when empty, so "f" has to be deleted before the second attempt can succeed.
  EXPECT_FALSE(RemoveDirectoryW(W("dir").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
  EXPECT_TRUE(DeleteFileW(W("dir\\f").c_str()));
  EXPECT_TRUE(RemoveDirectoryW(W("dir").c_str()));
}

TEST_F(FilesTest, ChineseNamesAreUtf8OnDisk) {
  std::wstring name = W("聊天记录") + L"\\图片.png";
  ASSERT_TRUE(CreateDirectoryW(W("聊天记录").c_str(), nullptr));
  HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  // The expected name is spelled out in bytes, three for each Chinese character, so it tests what
  // is on disk without passing through the wide string conversion.
  EXPECT_TRUE(Exists("\xE8\x81\x8A\xE5\xA4\xA9\xE8\xAE\xB0\xE5\xBD\x95/\xE5\x9B\xBE\xE7\x89\x87.png"));
  WIN32_FIND_DATAW found;
  // The upper case pattern must still find the lower case ".png", and the name must come back as
  // it was written.
  HANDLE search = FindFirstFileW((W("聊天记录") + L"\\*.PNG").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  EXPECT_EQ(std::wstring(found.cFileName), L"图片.png");
  FindClose(search);
}

TEST_F(FilesTest, FindFirstFileMatchesWildcardsWithoutRegardToCase) {
  for (const char* name : {"a.db", "B.DB", "c.db-journal", "pin.1", "pin.22", "readme"}) testsupport::WriteFile(temp.file(name), "");
  CreateDirectoryW(W("sub").c_str(), nullptr);
  auto list = [&](const std::wstring& pattern) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW((W("") + pattern).c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) return names;
    // FindFirstFileW has already delivered the first entry, so it is stored before FindNextFileW
    // is asked for another.
    do names.push_back(data.cFileName);
    while (FindNextFileW(search, &data));
    // The loop also ends on a real failure, so the error must say that the entries ran out. It is
    // read before FindClose can change it.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(search));
    return names;
  };
  using Names = std::vector<std::wstring>;
  // Names are expected in code order, so "B.DB" precedes "a.db". The pattern must match to the end
  // of the name, which leaves out "c.db-journal".
  EXPECT_EQ(list(L"*.db"), (Names{L"B.DB", L"a.db"}));
  EXPECT_EQ(list(L"PIN.*"), (Names{L"pin.1", L"pin.22"}));
  EXPECT_EQ(list(L"pin.?"), (Names{L"pin.1"}));
  EXPECT_EQ(list(L"*"), (Names{L".", L"..", L"B.DB", L"a.db", L"c.db-journal", L"pin.1", L"pin.22", L"readme", L"sub"}));
  // "*.*" matches names without a dot as well, such as "readme" and "sub": six files, one folder
  // and the two dot entries make 9.
  EXPECT_EQ(list(L"*.*").size(), 9u);
  EXPECT_EQ(list(L"readme"), (Names{L"readme"}));  // an exact name
  EXPECT_EQ(list(L"sub"), (Names{L"sub"}));

  WIN32_FIND_DATAW data;
  EXPECT_EQ(FindFirstFileW(W("*.xml").c_str(), &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // A missing folder is reported differently from an existing folder in which nothing matches.
  EXPECT_EQ(FindFirstFileW(W("nodir\\*").c_str(), &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  // Without a wildcard the search finds the folder itself and not what is inside it.
  HANDLE search = FindFirstFileW(W("sub").c_str(), &data);
  EXPECT_NE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  FindClose(search);
}

}  // namespace
