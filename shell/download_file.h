// Files the web view downloads: their names, and where they are written until complete.
//
// A download must never delete, truncate or overwrite a file the user already has. So it is
// written inside a private folder of its own and, once complete, moved to a name that is free
// in the download folder, with a move that fails rather than replace anything.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace shell {

// A file name for a download, from the name a page or a server suggests. Never picks a
// folder: only the part after the last '/' or '\\' is kept; control characters (U+0000-U+001F,
// U+007F, and the C1 range U+0080-U+009F) are dropped; each byte that is not part of valid
// UTF-8 becomes '_'; leading and trailing dots and blanks are trimmed (no hidden files, no "."
// or ".."); at most 255 bytes, cut on a character boundary while keeping the extension (the
// part from the last '.') when it is at most 16 bytes; "descarga" when nothing is left.
[[nodiscard]] std::string safe_download_name(std::string_view suggested);

// The n-th alternative of a taken name, n >= 1: "informe.pdf" -> "informe (1).pdf",
// "informe" -> "informe (1)", "archivo.tar.gz" -> "archivo.tar (1).gz"; n = 0 gives the name
// itself. The number goes before the same extension safe_download_name keeps (a last '.' part
// of at most 16 bytes, not at the start); at most 255 bytes, the stem cut on a character
// boundary if needed.
[[nodiscard]] std::string numbered_name(std::string_view name, unsigned n);

// A download being written: its partial file lives in a private folder (mode 0700, made with
// mkdtemp, named ".tavupos-XXXXXX") inside the download folder, so that nothing of the user's
// can be touched while it is written and the final move stays on one file system. Both
// folders are held open, so that later steps act on the folders made here even if a path is
// changed meanwhile.
class PartialDownload {
  public:
    // Makes the download folder if it is missing (with its parents, mode 0755 less the umask),
    // then the private folder in it. `name` must be a safe_download_name(): any other name
    // gives std::errc::invalid_argument before anything is made.
    [[nodiscard]] static std::expected<PartialDownload, std::error_code> create(
        const std::filesystem::path& download_folder, std::string name);

    PartialDownload(PartialDownload&& other) noexcept;
    // Discards the download this one held, then takes over `other`'s.
    PartialDownload& operator=(PartialDownload&& other) noexcept;
    PartialDownload(const PartialDownload&) = delete;
    PartialDownload& operator=(const PartialDownload&) = delete;
    ~PartialDownload();  // discards whatever is still there

    // Where the partial file is written: <download folder>/<private folder>/<name>. Nothing
    // exists there yet. Empty once the object holds nothing.
    [[nodiscard]] const std::filesystem::path& partial_path() const;

    // Moves the complete file to the first free name in the download folder: the name, then
    // numbered_name(name, 1), (2), ... (9999); never replaces or follows any existing entry.
    // Uses renameat2(RENAME_NOREPLACE), or link(2) then unlink(2) where the file system does
    // not support that. Then removes the private folder (if empty) and returns the final path.
    // Errors, after which the object still holds the download: the system's error of the
    // move (ENOENT when the partial file or the private folder is gone); EEXIST when every
    // name is taken; EBADF when the object holds nothing.
    [[nodiscard]] std::expected<std::filesystem::path, std::error_code> finish();

    // Removes the partial file and whatever else the web engine wrote beside it in the private
    // folder (its intermediate files), then the private folder; touches nothing else.
    void discard();

  private:
    PartialDownload() = default;
    void remove_private_folder() const;
    void close_all();

    std::filesystem::path download_folder_;
    std::string private_name_;  // ".tavupos-XXXXXX"
    std::string name_;
    std::filesystem::path partial_path_;
    int download_dir_ = -1;  // O_PATH descriptors of the two folders
    int private_dir_ = -1;
};

}  // namespace shell
