#include "shell/download_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace shell {

namespace {

constexpr std::size_t kMaxNameBytes = 255;  // NAME_MAX on the usual file systems
constexpr std::size_t kMaxExtensionBytes = 16;
constexpr std::string_view kFallbackName = "descarga";
constexpr unsigned kLastNumber = 9999;
constexpr std::string_view kPrivateFolderTemplate = ".tavupos-XXXXXX";

std::error_code os_error(int code) {
    return {code, std::system_category()};
}

struct Decoded {
    std::size_t length = 0;  // 0: the first byte does not start a valid sequence
    char32_t code_point = 0;
};

// The UTF-8 sequence at the start of `bytes`: no overlong forms, surrogates or code points
// past U+10FFFF.
Decoded decode_one(std::string_view bytes) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80) return {1, lead};
    std::size_t length = 0;
    char32_t code_point = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code_point = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code_point = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {};
    }
    if (bytes.size() < length) return {};
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(bytes[k]);
        if (next < low || next > high) return {};
        code_point = (code_point << 6) | (next & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return {length, code_point};
}

bool is_control(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

bool is_trimmed(char c) {
    return c == '.' || c == ' ';
}

std::string_view trim_end(std::string_view text) {
    while (!text.empty() && is_trimmed(text.back())) text.remove_suffix(1);
    return text;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_trimmed(text.front())) text.remove_prefix(1);
    return trim_end(text);
}

// The longest start of `text` (valid UTF-8) of at most `limit` bytes that ends between
// characters.
std::string_view cut(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    while (limit > 0 && (static_cast<unsigned char>(text[limit]) & 0xC0) == 0x80) --limit;
    return text.substr(0, limit);
}

// The part from the last '.', when something comes before it and it is short enough to be a
// real extension rather than the tail of a sentence.
std::string_view extension_of(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || name.size() - dot > kMaxExtensionBytes) {
        return {};
    }
    return name.substr(dot);
}

// Moves an entry between folders without ever replacing one at the destination: EEXIST
// when the destination name is taken, whatever is there.
int move_without_replacing(int from_dir, const char* from, int to_dir, const char* to) {
    if (renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE) == 0) return 0;
    const int code = errno;
    if (code != EINVAL && code != ENOSYS) return code;
    // A file system that cannot rename without replacing (NFS, some FUSE ones): a hard link
    // also fails on a taken name, and does not follow a symbolic link found there.
    if (linkat(from_dir, from, to_dir, to, 0) != 0) return errno;
    // The file is in place now; should this fail, the partial name is only a second link to
    // it, and the private folder stays behind.
    unlinkat(from_dir, from, 0);
    return 0;
}

// Makes `folder` and its missing parents, as `mkdir -p` does.
std::error_code make_folders(const std::filesystem::path& folder) {
    struct stat status {};
    if (stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return {};
    std::filesystem::path prefix;
    for (const std::filesystem::path& part : folder) {
        prefix /= part;
        if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return os_error(errno);
    }
    return {};
}

}  // namespace

std::string safe_download_name(std::string_view suggested) {
    if (const std::size_t separator = suggested.find_last_of("/\\");
        separator != std::string_view::npos) {
        suggested.remove_prefix(separator + 1);
    }
    std::string clean;
    clean.reserve(suggested.size());
    while (!suggested.empty()) {
        const Decoded decoded = decode_one(suggested);
        if (decoded.length == 0) {
            clean += '_';
            suggested.remove_prefix(1);
            continue;
        }
        if (!is_control(decoded.code_point)) clean.append(suggested.substr(0, decoded.length));
        suggested.remove_prefix(decoded.length);
    }
    const std::string_view name = trim(clean);
    if (name.empty()) return std::string(kFallbackName);
    if (name.size() <= kMaxNameBytes) return std::string(name);
    const std::string_view extension = extension_of(name);
    if (extension.empty()) return std::string(trim_end(cut(name, kMaxNameBytes)));
    std::string shortened(
        cut(name.substr(0, name.size() - extension.size()), kMaxNameBytes - extension.size()));
    shortened += extension;
    return shortened;
}

std::string numbered_name(std::string_view name, unsigned n) {
    if (n == 0) return std::string(name);
    const std::string_view extension = extension_of(name);
    const std::string number = " (" + std::to_string(n) + ")";
    const std::string_view stem = name.substr(0, name.size() - extension.size());
    const std::size_t room = kMaxNameBytes - number.size() - extension.size();
    std::string numbered(cut(stem, room));
    numbered += number;
    numbered += extension;
    return numbered;
}

std::expected<PartialDownload, std::error_code> PartialDownload::create(
    const std::filesystem::path& download_folder, std::string name) {
    if (name != safe_download_name(name)) {
        return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    }
    if (const std::error_code made = make_folders(download_folder)) return std::unexpected(made);

    PartialDownload download;
    download.download_dir_ = open(download_folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (download.download_dir_ < 0) return std::unexpected(os_error(errno));

    std::string made_folder = (download_folder / kPrivateFolderTemplate).string();
    if (mkdtemp(made_folder.data()) == nullptr) return std::unexpected(os_error(errno));
    download.private_name_ = made_folder.substr(made_folder.size() - kPrivateFolderTemplate.size());
    download.private_dir_ = openat(download.download_dir_, download.private_name_.c_str(),
                                   O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (download.private_dir_ < 0) {
        const int code = errno;
        unlinkat(download.download_dir_, download.private_name_.c_str(), AT_REMOVEDIR);
        return std::unexpected(os_error(code));
    }
    download.download_folder_ = download_folder;
    download.partial_path_ = download_folder / download.private_name_ / name;
    download.name_ = std::move(name);
    return download;
}

PartialDownload::PartialDownload(PartialDownload&& other) noexcept
    : download_folder_(std::move(other.download_folder_)),
      private_name_(std::move(other.private_name_)),
      name_(std::move(other.name_)),
      partial_path_(std::move(other.partial_path_)),
      download_dir_(std::exchange(other.download_dir_, -1)),
      private_dir_(std::exchange(other.private_dir_, -1)) {
    other.close_all();
}

PartialDownload& PartialDownload::operator=(PartialDownload&& other) noexcept {
    if (this != &other) {
        discard();
        download_folder_ = std::move(other.download_folder_);
        private_name_ = std::move(other.private_name_);
        name_ = std::move(other.name_);
        partial_path_ = std::move(other.partial_path_);
        download_dir_ = std::exchange(other.download_dir_, -1);
        private_dir_ = std::exchange(other.private_dir_, -1);
        other.close_all();
    }
    return *this;
}

PartialDownload::~PartialDownload() {
    discard();
}

const std::filesystem::path& PartialDownload::partial_path() const {
    return partial_path_;
}

std::expected<std::filesystem::path, std::error_code> PartialDownload::finish() {
    if (private_dir_ < 0) return std::unexpected(os_error(EBADF));
    for (unsigned n = 0; n <= kLastNumber; ++n) {
        const std::string candidate = numbered_name(name_, n);
        const int code =
            move_without_replacing(private_dir_, name_.c_str(), download_dir_, candidate.c_str());
        if (code == EEXIST) continue;
        if (code != 0) return std::unexpected(os_error(code));
        std::filesystem::path final_path = download_folder_ / candidate;
        remove_private_folder();
        close_all();
        return final_path;
    }
    return std::unexpected(os_error(EEXIST));
}

void PartialDownload::discard() {
    if (private_dir_ >= 0) {
        // Through the private folder's own descriptor: if that folder has been replaced, ours is
        // gone and its entries with it. Nobody else writes in it; the engine may have left an
        // intermediate file of its own beside (or instead of) the partial file.
        unlinkat(private_dir_, name_.c_str(), 0);
        if (int listing = openat(private_dir_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            listing >= 0) {
            if (DIR* entries = fdopendir(listing)) {
                while (const dirent* entry = readdir(entries)) {
                    const std::string_view name = entry->d_name;
                    if (name != "." && name != "..") unlinkat(private_dir_, entry->d_name, 0);
                }
                closedir(entries);
            } else {
                close(listing);
            }
        }
        remove_private_folder();
    }
    close_all();
}

// Only the folder made by create(), checked by identity, and only when empty (rmdir).
void PartialDownload::remove_private_folder() const {
    struct stat ours {};
    struct stat named {};
    if (fstat(private_dir_, &ours) != 0) return;
    if (fstatat(download_dir_, private_name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (ours.st_dev != named.st_dev || ours.st_ino != named.st_ino) return;
    unlinkat(download_dir_, private_name_.c_str(), AT_REMOVEDIR);
}

void PartialDownload::close_all() {
    if (private_dir_ >= 0) close(std::exchange(private_dir_, -1));
    if (download_dir_ >= 0) close(std::exchange(download_dir_, -1));
    download_folder_.clear();
    private_name_.clear();
    name_.clear();
    partial_path_.clear();
}

}  // namespace shell
