// Stands in for rundll32.exe (and other programs) in the hand-off tests: records what it was
// started with into the file that TAVU_STUB_RECORD names. The record is UTF-16: the current
// directory, then each argument after the program as CommandLineToArgvW splits them, each
// followed by a NUL. It appears whole (written aside, then renamed), so a reader never sees
// half of it.
#include <windows.h>
// After <windows.h>, which it needs.
#include <shellapi.h>

#include <string>

int main() {
    wchar_t target[MAX_PATH * 2];
    const DWORD target_length = GetEnvironmentVariableW(L"TAVU_STUB_RECORD", target, MAX_PATH * 2);
    if (target_length == 0 || target_length >= MAX_PATH * 2) return 2;

    std::wstring record(MAX_PATH * 2, L'\0');
    record.resize(GetCurrentDirectoryW(static_cast<DWORD>(record.size()), record.data()));
    record += L'\0';
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr) return 3;
    for (int i = 1; i < count; ++i) {
        record += arguments[i];
        record += L'\0';
    }
    LocalFree(arguments);

    const std::wstring partial = std::wstring(target) + L".partial";
    const HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 4;
    DWORD written = 0;
    const DWORD size = static_cast<DWORD>(record.size() * sizeof(wchar_t));
    const bool ok = WriteFile(file, record.data(), size, &written, nullptr) && written == size;
    CloseHandle(file);
    if (!ok || !MoveFileExW(partial.c_str(), target, MOVEFILE_REPLACE_EXISTING)) return 5;
    return 0;
}
