// Starting programs without waiting on Windows: the command line that the child gets, where
// the program is looked for, and the browser hand-off's rundll32 call, checked with a stub
// rundll32.exe (handoff_stub.cpp) placed beside this program.
#include <windows.h>
// After <windows.h>, which it needs.
#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "import_hook.h"
#include "platform/process.h"
#include "platform/process_win32.h"
#include "src/browser_handoff.h"

namespace {

using platform::detail::command_line;
using platform::detail::find_program;
using platform::detail::quote_argument;

// Converts UTF-8 to UTF-16. A buffer with one unit per input byte is always enough, since no UTF-8
// sequence yields more UTF-16 units than it has bytes: "ñ" is 2 bytes and 1 unit, the emoji 4
// bytes and 2 units. The string is then cut to the count the conversion returns, which is 0 on
// invalid input.
std::wstring wide(std::string_view utf8) {
    std::wstring text(utf8.size(), L'\0');
    text.resize(static_cast<std::size_t>(
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(),
                            static_cast<int>(text.size()))));
    return text;
}

// The folder holding this test program, without a trailing backslash; the stub rundll32.exe is
// expected there.
std::wstring this_folder() {
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    path.resize(path.find_last_of(L'\\'));
    return path;
}

std::wstring current_directory() {
    std::wstring path(32768, L'\0');
    path.resize(GetCurrentDirectoryW(static_cast<DWORD>(path.size()), path.data()));
    return path;
}

// Runs GetSystemDirectoryW or GetWindowsDirectoryW, which share this signature, into a large
// buffer and trims it to the length returned.
std::wstring folder_from(UINT (*get)(LPWSTR, UINT)) {
    std::wstring path(32768, L'\0');
    path.resize(get(path.data(), static_cast<UINT>(path.size())));
    return path;
}

// True only for an existing file; a directory of that name counts as absent.
bool file_exists(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// A fresh folder under the temporary folder, removed with what it holds.
class TempFolder {
  public:
    TempFolder() {
        // The process id plus this per-process counter keeps names distinct between folders of one
        // run and between test programs running at once.
        static std::atomic<int> counter = 0;
        std::wstring base(MAX_PATH + 1, L'\0');
        base.resize(GetTempPathW(static_cast<DWORD>(base.size()), base.data()));
        path_ = base + L"tavu-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(counter++);
        CreateDirectoryW(path_.c_str(), nullptr);
    }
    // Deletes only the entries directly inside, then the folder; the tests put no subfolders in
    // it. The "." and ".." entries that the search also returns simply fail to delete.
    ~TempFolder() {
        WIN32_FIND_DATAW found;
        const HANDLE search = FindFirstFileW((path_ + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                DeleteFileW((path_ + L"\\" + found.cFileName).c_str());
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
        RemoveDirectoryW(path_.c_str());
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::wstring& path() const { return path_; }
    std::wstring file(std::wstring_view name) const { return path_ + L"\\" + std::wstring(name); }

  private:
    std::wstring path_;
};

// Sets an environment variable for the test's length.
class ScopedVariable {
  public:
    ScopedVariable(const wchar_t* name, const std::wstring& value) : name_(name) {
        std::wstring old(32768, L'\0');
        const DWORD length =
            GetEnvironmentVariableW(name, old.data(), static_cast<DWORD>(old.size()));
        // A length of 0 with ERROR_ENVVAR_NOT_FOUND means the variable was unset. In that case
        // `old_` stays empty and the destructor removes the variable again rather than setting it
        // to an empty text.
        if (length != 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND) old_ = old.substr(0, length);
        SetEnvironmentVariableW(name, value.c_str());
    }
    ~ScopedVariable() { SetEnvironmentVariableW(name_, old_ ? old_->c_str() : nullptr); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    // Kept as a pointer, not copied, so the name must outlive this object, as the string literals
    // passed here do.
    const wchar_t* name_;
    std::optional<std::wstring> old_;
};

// Changes this process's current directory for a scope and puts the previous one back on
// destruction.
class ScopedCurrentDirectory {
  public:
    explicit ScopedCurrentDirectory(const std::wstring& path) : old_(current_directory()) {
        SetCurrentDirectoryW(path.c_str());
    }
    ~ScopedCurrentDirectory() { SetCurrentDirectoryW(old_.c_str()); }
    ScopedCurrentDirectory(const ScopedCurrentDirectory&) = delete;
    ScopedCurrentDirectory& operator=(const ScopedCurrentDirectory&) = delete;

  private:
    std::wstring old_;
};

// What a stub recorded: its current directory, then its arguments. Waits for the record, since
// the child is never waited for; gives up after a minute (a slow Wine, not a measurement).
std::optional<std::vector<std::wstring>> wait_for_record(const std::wstring& path) {
    // Polls every 10 ms. The stub writes its record aside and renames it into place, so once the
    // file opens it is already whole and is read only once.
    for (int waited = 0; waited < 60'000; waited += 10) {
        const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            std::wstring text(
                static_cast<std::size_t>(GetFileSize(file, nullptr)) / sizeof(wchar_t), L'\0');
            DWORD read = 0;
            ReadFile(file, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &read,
                     nullptr);
            CloseHandle(file);
            std::vector<std::wstring> fields;
            // Splits on NUL. Each field the stub writes ends in NUL, so for the text dir NUL a NUL
            // this gives {dir, a} and no empty field at the end.
            for (std::size_t start = 0, end; (end = text.find(L'\0', start)) != std::wstring::npos;
                 start = end + 1) {
                fields.push_back(text.substr(start, end - start));
            }
            return fields;
        }
        Sleep(10);
    }
    return std::nullopt;
}

// Texts that the quoting must carry through unchanged.
const std::wstring awkward_texts[] = {
    L"",
    L"plain",
    L"two words",
    L"tab\there",
    L" ",
    L"quote\"inside",
    L"\"",
    L"\"\"",
    L"\"starts and ends\"",
    L"trailing\\",
    L"trailing and spaced \\",
    L"two trailing \\\\",
    L"\\",
    L"\\\\server\\share\\",
    L"back\\\"quote",
    L"two back\\\\\"quotes",
    L"three back\\\\\\\"quotes \\\"",
    L"mid\\dle back\\\\slashes",
    L"%20%22%5C%",
    L"line\nbreak",
    L"ñandú ☕ \U0001F389",
};

// Each awkward text sits between two fixed arguments, is joined by command_line and is split again
// by CommandLineToArgvW, the splitting the stub also uses. A badly quoted text would change the
// count or run into its neighbours.
TEST(CommandLine, EveryArgumentComesBackWhole) {
    for (const std::wstring& text : awkward_texts) {
        SCOPED_TRACE(testing::PrintToString(text));
        const std::wstring arguments[] = {L"url.dll,FileProtocolHandler", text, L"last"};
        const std::wstring line = command_line(L"C:\\Program Files\\x\\prog.exe", arguments);
        int count = 0;
        wchar_t** parsed = CommandLineToArgvW(line.c_str(), &count);
        ASSERT_NE(parsed, nullptr);
        const std::vector<std::wstring> got(parsed, parsed + count);
        LocalFree(parsed);
        EXPECT_EQ(got, (std::vector<std::wstring>{L"C:\\Program Files\\x\\prog.exe",
                                                  L"url.dll,FileProtocolHandler", text, L"last"}))
            << testing::PrintToString(line);
    }
}

// Backslashes stay literal unless a quote follows. Before a quote they are doubled and one more
// escapes it, so a\"b becomes "a\\\"b". A trailing backslash inside quotes is doubled so it cannot
// escape the closing quote, and the empty argument becomes a pair of quotes.
TEST(CommandLine, QuotesOnlyWhatNeedsIt) {
    struct Case {
        std::wstring_view argument;
        std::wstring_view quoted;
    };
    const Case cases[] = {
        {L"url.dll,FileProtocolHandler", L"url.dll,FileProtocolHandler"},
        {L"https://a.example/x%20y", L"https://a.example/x%20y"},
        {L"back\\slash\\", L"back\\slash\\"},  // no quote follows them: left alone
        {L"", L"\"\""},
        {L"a b", L"\"a b\""},
        {L"a\tb", L"\"a\tb\""},
        {L"a\"b", L"\"a\\\"b\""},
        {L"a\\\"b", L"\"a\\\\\\\"b\""},
        {L"a b\\", L"\"a b\\\\\""},
        {L"a\\b c", L"\"a\\b c\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(quote_argument(c.argument), c.quoted)
            << testing::PrintToString(std::wstring(c.argument));
    }
    const std::wstring arguments[] = {L"x", L"y z"};
    EXPECT_EQ(command_line(L"C:\\a b\\p.exe", arguments), L"\"C:\\a b\\p.exe\" x \"y z\"");
}

// The stub rundll32.exe beside this program shows that its own folder is searched before the
// system folder. Notepad, in both the system and Windows folders, resolves to the system one;
// regedit, only in the Windows folder, resolves to that.
TEST(ProgramSearch, OwnFolderThenSystemFolderThenWindowsFolder) {
    const std::wstring system = folder_from(GetSystemDirectoryW);
    const std::wstring windows = folder_from(GetWindowsDirectoryW);
    // What this Wine (and Windows) hold: rundll32 in the system folder too, notepad in both
    // folders, regedit in the Windows folder only.
    ASSERT_TRUE(file_exists(system + L"\\rundll32.exe"));
    ASSERT_TRUE(file_exists(system + L"\\notepad.exe"));
    ASSERT_TRUE(file_exists(windows + L"\\notepad.exe"));
    ASSERT_TRUE(file_exists(windows + L"\\regedit.exe"));
    ASSERT_FALSE(file_exists(system + L"\\regedit.exe"));

    EXPECT_EQ(find_program(L"rundll32"), this_folder() + L"\\rundll32.exe");
    EXPECT_EQ(find_program(L"notepad"), system + L"\\notepad.exe");
    EXPECT_EQ(find_program(L"regedit"), windows + L"\\regedit.exe");
}

TEST(ProgramSearch, PathFoldersComeLastAndMustBeAbsolute) {
    TempFolder on_path;
    ASSERT_TRUE(CopyFileW((this_folder() + L"\\rundll32.exe").c_str(),
                          on_path.file(L"tavu-on-path.exe").c_str(), FALSE));
    // Of these entries only the last can match. The relative folder, the empty entry and the
    // missing folder are passed over, and the quotes around the last one are removed before it is
    // searched.
    ScopedVariable path(L"PATH",
                        L"relative\\folder;;C:\\no\\such\\folder;\"" + on_path.path() + L"\"");
    EXPECT_EQ(find_program(L"tavu-on-path"), on_path.file(L"tavu-on-path.exe"));
    // A system program is not shadowed by PATH.
    EXPECT_EQ(find_program(L"notepad"), folder_from(GetSystemDirectoryW) + L"\\notepad.exe");

    TempFolder records;
    ScopedVariable record(L"TAVU_STUB_RECORD", records.file(L"path.rec"));
    const std::string args[] = {"from PATH"};
    // The copy is the stub, so running it writes a record. Its first field, the child's current
    // directory, equals this process's.
    ASSERT_TRUE(platform::spawn_detached("tavu-on-path", args));
    const auto recorded = wait_for_record(records.file(L"path.rec"));
    ASSERT_TRUE(recorded.has_value());
    EXPECT_EQ(*recorded, (std::vector<std::wstring>{current_directory(), L"from PATH"}));
}

TEST(ProgramSearch, NeverTheCurrentDirectory) {
    TempFolder here;
    ASSERT_TRUE(CopyFileW((this_folder() + L"\\rundll32.exe").c_str(),
                          here.file(L"tavu-only-here.exe").c_str(), FALSE));
    // Declared after `here`, so it is destroyed first and the folder is no longer the current
    // directory when it is removed.
    ScopedCurrentDirectory cwd(here.path());
    // Relative PATH entries would lead back to it as well.
    ScopedVariable path(L"PATH", L".;.\\;" + folder_from(GetSystemDirectoryW));

    EXPECT_EQ(find_program(L"tavu-only-here"), std::nullopt);
    EXPECT_FALSE(platform::spawn_detached("tavu-only-here", {}));
}

TEST(ProgramSearch, NothingFoundIsAQuietFalse) {
    EXPECT_EQ(find_program(L"tavu-no-such-program"), std::nullopt);
    EXPECT_FALSE(platform::spawn_detached("tavu-no-such-program", {}));
    EXPECT_FALSE(platform::spawn_detached("", {}));
    // A name is a name, not a path into some other folder.
    EXPECT_EQ(find_program(L"..\\windows\\rundll32"), std::nullopt);
    // A drive-relative name like C:rundll32 would resolve against the current directory of that
    // drive.
    EXPECT_EQ(find_program(L"C:rundll32"), std::nullopt);
}

// For tests that start "rundll32": it must be the stub, never the system's, which would hand
// the address to a real browser.
class StubRundll : public testing::Test {
  protected:
    // A fatal failure here skips the test body, so no test below starts a rundll32 other than the
    // stub.
    void SetUp() override {
        ASSERT_EQ(find_program(L"rundll32"), this_folder() + L"\\rundll32.exe")
            << "the stub rundll32.exe is beside this program";
    }
};

// The handles of the processes this program created, and the handles it closed.
std::vector<HANDLE> created_handles;
std::vector<HANDLE> closed_handles;
// These are globals because the hooks are plain functions placed in the import table and cannot
// carry state. WatchedProcessCreation clears the lists and fills these two originals.
decltype(&CreateProcessW) real_create_process = nullptr;
decltype(&CloseHandle) real_close_handle = nullptr;

// Forwards to the saved CreateProcessW and, on success, records both the process and thread
// handles, so one started process adds exactly two entries.
BOOL WINAPI watched_create_process(LPCWSTR application, LPWSTR command_line,
                                   LPSECURITY_ATTRIBUTES process_attributes,
                                   LPSECURITY_ATTRIBUTES thread_attributes, BOOL inherit_handles,
                                   DWORD flags, LPVOID environment, LPCWSTR current_directory,
                                   LPSTARTUPINFOW startup, LPPROCESS_INFORMATION created) {
    const BOOL done = real_create_process(application, command_line, process_attributes,
                                          thread_attributes, inherit_handles, flags, environment,
                                          current_directory, startup, created);
    if (done) {
        created_handles.push_back(created->hProcess);
        created_handles.push_back(created->hThread);
    }
    return done;
}
// Records every handle closed while the hook is in place, not only those from process creation.
BOOL WINAPI watched_close_handle(HANDLE handle) {
    closed_handles.push_back(handle);
    return real_close_handle(handle);
}

// While it lives, this program's CreateProcessW and CloseHandle calls are recorded.
class WatchedProcessCreation {
  public:
    WatchedProcessCreation() {
        created_handles.clear();
        closed_handles.clear();
        // replace_import returns the address it replaced. That address is kept both for forwarding
        // from the hooks and for putting back in the destructor. A nullptr means the import was
        // not found, which the checks below report.
        real_create_process = reinterpret_cast<decltype(&CreateProcessW)>(replace_import(
            "kernel32.dll", "CreateProcessW", reinterpret_cast<void*>(&watched_create_process)));
        real_close_handle = reinterpret_cast<decltype(&CloseHandle)>(replace_import(
            "kernel32.dll", "CloseHandle", reinterpret_cast<void*>(&watched_close_handle)));
        EXPECT_NE(real_create_process, nullptr);
        EXPECT_NE(real_close_handle, nullptr);
    }
    // Restores the slots by writing the saved originals back the same way.
    ~WatchedProcessCreation() {
        replace_import("kernel32.dll", "CreateProcessW",
                       reinterpret_cast<void*>(real_create_process));
        replace_import("kernel32.dll", "CloseHandle", reinterpret_cast<void*>(real_close_handle));
    }
    WatchedProcessCreation(const WatchedProcessCreation&) = delete;
    WatchedProcessCreation& operator=(const WatchedProcessCreation&) = delete;
};

TEST_F(StubRundll, ProcessAndThreadHandlesAreClosedBeforeReturning) {
    TempFolder records;
    ScopedVariable record(L"TAVU_STUB_RECORD", records.file(L"handles.rec"));
    const std::string args[] = {"url.dll,FileProtocolHandler", "https://a.example/"};
    bool started = false;
    std::vector<HANDLE> created;
    std::vector<HANDLE> closed;
    {
        const WatchedProcessCreation watch;
        started = platform::spawn_detached("rundll32", args);
        created = created_handles;
        closed = closed_handles;
    }
    ASSERT_TRUE(started);
    // Two handles, process and thread, mean exactly one successful CreateProcessW. Each of them
    // must then appear among the closed handles, which may hold others too.
    ASSERT_EQ(created.size(), 2u) << "one process";
    for (const HANDLE handle : created) {
        EXPECT_NE(std::find(closed.begin(), closed.end(), handle), closed.end()) << handle;
    }
    // Confirms that the detached child really ran after its handles were closed.
    EXPECT_TRUE(wait_for_record(records.file(L"handles.rec")).has_value());
}

// Only an empty URL can be made here (the URL parser is not built for Windows): its scheme is
// not https, so nothing may start.
TEST_F(StubRundll, HandOffStartsNothingForAnUrlThatIsNotHttps) {
    const WatchedProcessCreation watch;
    // A default Url stands for the empty URL; any CreateProcessW call would leave a handle in the
    // list.
    launcher::hand_off_to_browser(url::Url{});
    EXPECT_TRUE(created_handles.empty());
}

TEST_F(StubRundll, TextThatIsNotUtf8StartsNothing) {
    // Byte 0xFF never occurs in UTF-8, so the conversion fails and spawn_detached returns false
    // instead of starting the stub.
    const std::string args[] = {"url.dll,FileProtocolHandler", "https://a.example/\xFF"};
    EXPECT_FALSE(platform::spawn_detached("rundll32", args));
}

// The browser hand-off's call, as the stub rundll32.exe beside this program receives it.
TEST_F(StubRundll, GetsExactlyTheHandlerAndTheUrl) {
    // Each URL must arrive as the same text in UTF-16. Percent escapes are not decoded, and
    // quotes, tabs, spaces and backslashes before quotes survive the quoting.
    const std::string urls[] = {
        "https://demo.example/",
        "https://a.example/%E2%82%AC%25%22?q=%20#x%",
        "https://a.example/path\\",
        "https://a.example/\"quoted\"",
        "https://a.example/back\\\"slash",
        "https://a.example/two words\\",
        "https://a.example/x y\\\\\"z\\\\",
        "https://a.example/tab\there",
        "https://ejemplo.example/ñandú/☕/\U0001F389",
    };
    TempFolder records;
    std::vector<std::wstring> files;
    // Starts every stub first and waits afterwards, so the children run at once. Each gets its own
    // record file, which is set in the environment only while its spawn call runs and is restored
    // at the end of the iteration.
    for (const std::string& url : urls) {
        files.push_back(records.file(L"case-" + std::to_wstring(files.size()) + L".rec"));
        ScopedVariable record(L"TAVU_STUB_RECORD", files.back());
        const std::string args[] = {"url.dll,FileProtocolHandler", url};
        EXPECT_TRUE(platform::spawn_detached("rundll32", args)) << url;
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(urls[i]);
        // Records are matched by file, not by finishing order, so the children may end in any
        // order.
        const auto recorded = wait_for_record(files[i]);
        ASSERT_TRUE(recorded.has_value()) << "the stub ran";
        EXPECT_EQ(*recorded,
                  (std::vector<std::wstring>{current_directory(), L"url.dll,FileProtocolHandler",
                                             wide(urls[i])}));
    }
}

}  // namespace
