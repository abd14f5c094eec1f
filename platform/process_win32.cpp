#include "platform/process.h"

#include <windows.h>

#include <memory>
#include <vector>

#include "platform/process_win32.h"
#include "platform/utf16_win32.h"

namespace platform {
namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using HandleOwner = std::unique_ptr<void, HandleCloser>;

// Calls `get(buffer, size)` (the API's shape: returns the length, or the size needed) until the
// text fits.
template <typename Get>
std::wstring read_sized_text(Get get) {
    std::wstring text(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = get(text.data(), static_cast<DWORD>(text.size()));
        if (length == 0) return std::wstring();
        if (length < text.size()) {
            text.resize(length);
            return text;
        }
        text.resize(length > text.size() ? length : text.size() * 2);
    }
}

std::wstring executable_folder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return std::wstring();
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);  // truncated
    }
    const std::size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator);
}

// A drive-rooted ("C:\...") or UNC ("\\server\...") path; anything else depends on the current
// directory or the current drive.
bool is_absolute(std::wstring_view folder) {
    if (folder.size() >= 3 && folder[1] == L':' && (folder[2] == L'\\' || folder[2] == L'/')) {
        return true;
    }
    return folder.size() >= 2 && (folder[0] == L'\\' || folder[0] == L'/') &&
           (folder[1] == L'\\' || folder[1] == L'/');
}

std::optional<std::wstring> existing_file(std::wstring_view folder, std::wstring_view file) {
    if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"') {
        folder = folder.substr(1, folder.size() - 2);
    }
    if (!is_absolute(folder)) return std::nullopt;
    std::wstring path(folder);
    if (path.back() != L'\\' && path.back() != L'/') path += L'\\';
    path += file;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return std::nullopt;
    }
    return path;
}

}  // namespace

std::wstring detail::quote_argument(std::wstring_view argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring_view::npos) {
        return std::wstring(argument);
    }
    // Backslashes are literal unless they precede a quote; there each one is doubled, and the
    // quote itself escaped.
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            quoted.append(backslashes * 2 + 1, L'\\');
        } else {
            quoted.append(backslashes, L'\\');
        }
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');  // the closing quote follows them
    quoted += L'"';
    return quoted;
}

std::wstring detail::command_line(std::wstring_view program_path,
                                  std::span<const std::wstring> arguments) {
    // The program name is read by simpler rules (up to the next quote) and a path holds no
    // quote, so plain quotes around it suffice.
    std::wstring line = L"\"";
    line += program_path;
    line += L'"';
    for (const std::wstring& argument : arguments) {
        line += L' ';
        line += quote_argument(argument);
    }
    return line;
}

std::optional<std::wstring> detail::find_program(std::wstring_view program) {
    if (program.empty() || program.find_first_of(L"\\/:") != std::wstring_view::npos) {
        return std::nullopt;
    }
    const std::wstring file = std::wstring(program) + L".exe";

    const std::wstring folders[] = {
        executable_folder(),
        read_sized_text([](wchar_t* b, DWORD n) { return GetSystemDirectoryW(b, n); }),
        read_sized_text([](wchar_t* b, DWORD n) { return GetWindowsDirectoryW(b, n); }),
    };
    for (const std::wstring& folder : folders) {
        if (auto path = existing_file(folder, file)) return path;
    }

    const std::wstring path_variable =
        read_sized_text([](wchar_t* b, DWORD n) { return GetEnvironmentVariableW(L"PATH", b, n); });
    std::wstring_view rest = path_variable;
    while (!rest.empty()) {
        const std::size_t end = rest.find(L';');
        const std::wstring_view folder = rest.substr(0, end);
        if (auto path = existing_file(folder, file)) return path;
        rest = end == std::wstring_view::npos ? std::wstring_view() : rest.substr(end + 1);
    }
    return std::nullopt;
}

bool spawn_detached(std::string_view program, std::span<const std::string> args) {
    const auto wide_program = detail::to_utf16(program);
    if (!wide_program) return false;
    // Resolved here and passed as a full path: CreateProcessW's own search (and Wine's) would
    // also look in the current directory.
    const auto path = detail::find_program(*wide_program);
    if (!path) return false;

    std::vector<std::wstring> wide_args;
    wide_args.reserve(args.size());
    for (const std::string& arg : args) {
        auto wide = detail::to_utf16(arg);
        if (!wide) return false;
        wide_args.push_back(std::move(*wide));
    }
    std::wstring line = detail::command_line(*path, wide_args);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION created{};
    // Environment and current directory inherited, no handles passed on, standard handles as
    // they are.
    if (!CreateProcessW(path->c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &created)) {
        return false;
    }
    // Never waited for: both handles go at once.
    const HandleOwner process(created.hProcess);
    const HandleOwner thread(created.hThread);
    return true;
}

}  // namespace platform
