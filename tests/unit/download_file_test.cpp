/*
 * Tests download-name cleaning, numbered names, and PartialDownload, which writes a download into
 * a private folder inside the target folder and then moves it to a free name there. create makes
 * any missing folders plus a 0700 hidden folder that holds partial_path. finish moves the file to
 * the first free numbered name without ever replacing an entry, then empties partial_path.
 * discard, or the destructor, removes the partial file, the engine's side file and the private
 * folder. The renameat2 defined here lets tests force the fallback used when renaming without
 * replacement is unsupported, and each test works in its own temporary root that TearDown removes.
 */
#include "shell/download_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::string_view_literals;

// While set, renameat2 fails with this error, as on a file system that cannot rename without
// replacing; the shell's calls resolve to this definition rather than the C library's.
namespace {
// Errno value renameat2 reports while nonzero; zero lets calls reach the kernel.
int g_renameat2_error = 0;
// Counts calls, so a test can show the fallback was reached through a failed renameat2.
int g_renameat2_calls = 0;
}  // namespace

extern "C" int renameat2(int from_dir, const char* from, int to_dir, const char* to,
                         unsigned int flags) noexcept {
    ++g_renameat2_calls;
    if (g_renameat2_error != 0) {
        errno = g_renameat2_error;
        return -1;
    }
    // Goes straight to the system call, so the override never calls itself.
    return static_cast<int>(syscall(SYS_renameat2, from_dir, from, to_dir, to, flags));
}

namespace {

using shell::PartialDownload;

// Builds multi-byte test names: repeat("é", 150) is 300 bytes, since é takes two bytes in UTF-8.
std::string repeat(std::string_view piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// The expected names show the rules: only the part after the last '/' or '\' stays, leading dots
// and surrounding spaces and dots are dropped, control characters are removed, each byte of
// invalid UTF-8 becomes '_', and an empty result becomes "descarga".
TEST(SafeDownloadName, KeepsOnlyAPlainNameInOneFolder) {
    struct Case {
        std::string suggested;
        std::string name;
    };
    const std::string a300 = std::string(300, 'a');
    // Length examples: 300 'a' + ".pdf" is 304 bytes, and keeping ".pdf" leaves 251 'a'; 150 é +
    // ".pdf" keeps 250 bytes of é, which is 125 characters; "x" + 100 three-byte dashes keeps 84
    // dashes, 253 bytes in all; a 17-byte extension is too long to keep, so the name is cut
    // plainly at 255; cutting 253 'a' + " ." + x's at 255 leaves a trailing " .", which is then
    // stripped.
    const Case cases[] = {
        {"informe.pdf", "informe.pdf"},
        {"Reporte de ventas — día 1.pdf", "Reporte de ventas — día 1.pdf"},
        // Path parts
        {"../../x", "x"},
        {"a/b\\c.txt", "c.txt"},
        {"/etc/passwd", "passwd"},
        {"carpeta/", "descarga"},
        // Hidden names, "." and ".."
        {".bashrc", "bashrc"},
        {"...", "descarga"},
        {".", "descarga"},
        {"..", "descarga"},
        {" . . ", "descarga"},
        {"  informe.pdf . ", "informe.pdf"},
        {". \n.x", "x"},
        // Control characters, C0, DEL and C1; U+00A0 is not one
        {"in\nforme\r\n.pdf", "informe.pdf"},
        {std::string("a\0b\x1F\x7F.txt"sv), "ab.txt"},
        {"a\xC2\x80"
         "b\xC2\x85"
         "c\xC2\x9F.txt",
         "abc.txt"},
        {"a\xC2\xA0"
         "b",
         "a\xC2\xA0"
         "b"},
        {"\n\x01\t", "descarga"},
        // Invalid UTF-8, byte by byte
        {"caf\xE9.txt", "caf_.txt"},
        {"\xFF\xFE", "__"},
        {"\xE2\x82.txt", "__.txt"},
        {"\xED\xA0\x80", "___"},  // a surrogate
        {"\xC0\xAF"
         "etc",
         "__etc"},                     // an overlong '/'
        {"\xF4\x90\x80\x80", "____"},  // past U+10FFFF
        {"\x80x", "_x"},
        {"", "descarga"},
        // At most 255 bytes, on a character boundary, a short extension kept
        {a300 + ".pdf", std::string(251, 'a') + ".pdf"},
        {repeat("é", 150) + ".pdf", repeat("é", 125) + ".pdf"},
        {std::string("x").append(repeat("—", 100)), std::string("x").append(repeat("—", 84))},
        {a300 + ".extensionlarga12", std::string(255, 'a')},
        {std::string(253, 'a') + " ." + std::string(100, 'x'), std::string(253, 'a')},
    };
    for (const Case& c : cases) {
        const std::string name = shell::safe_download_name(c.suggested);
        EXPECT_EQ(name, c.name) << c.suggested;
        EXPECT_LE(name.size(), 255u) << c.suggested;
        // Cleaning an already cleaned name must change nothing.
        EXPECT_EQ(shell::safe_download_name(name), name) << c.suggested;
    }
}

TEST(NumberedName, PutsTheNumberBeforeTheExtension) {
    struct Case {
        std::string name;
        unsigned n;
        std::string numbered;
    };
    // Number 0 leaves the name unchanged, and only the last extension counts, while a long one
    // counts as none. Length: 251 'a' + ".pdf" plus " (1)" would be 259 bytes, so the stem loses 4
    // bytes; 125 é + ".pdf" is 254 bytes and needs 3 bytes cut, which rounds up to 2 é; 255 'a'
    // with " (10)" keeps 250 'a'.
    const Case cases[] = {
        {"informe.pdf", 0, "informe.pdf"},
        {"informe.pdf", 1, "informe (1).pdf"},
        {"informe.pdf", 12, "informe (12).pdf"},
        {"informe", 1, "informe (1)"},
        {"archivo.tar.gz", 1, "archivo.tar (1).gz"},
        {"Reporte — día.pdf", 2, "Reporte — día (2).pdf"},
        {"notas.extensionlarga12", 3, "notas.extensionlarga12 (3)"},
        // At most 255 bytes: the stem gives way, on a character boundary
        {std::string(251, 'a') + ".pdf", 1, std::string(247, 'a') + " (1).pdf"},
        {repeat("é", 125) + ".pdf", 1, repeat("é", 123) + " (1).pdf"},
        {std::string(255, 'a'), 10, std::string(250, 'a') + " (10)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shell::numbered_name(c.name, c.n), c.numbered) << c.name << " " << c.n;
    }
}

// Write errors are not checked; a failure shows up later as a missing or empty file.
void write_file(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sorted, so comparisons do not depend on directory order; hidden entries such as the private
// folder are listed too.
std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// lstat describes a link itself rather than its target; the mask keeps the permission bits plus
// setuid, setgid and sticky.
unsigned mode_of(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

class PartialDownloadTest : public testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the trailing XXXXXX in place, so the buffer must be writable.
        std::string made = (fs::temp_directory_path() / "download_file_test-XXXXXX").string();
        ASSERT_NE(mkdtemp(made.data()), nullptr);
        root_ = made;
        folder_ = root_ / "Descargas";
        fs::create_directory(folder_);
    }
    void TearDown() override { fs::remove_all(root_); }

    // A download of `bytes` under `name`, complete and ready to be moved.
    PartialDownload written(const std::string& name, std::string_view bytes) {
        // If create fails, the EXPECT reports why, and value() then throws
        // std::bad_expected_access, which ends the test.
        auto download = PartialDownload::create(folder_, name);
        EXPECT_TRUE(download.has_value()) << download.error().message();
        write_file(download.value().partial_path(), bytes);
        // Moves the download out; the moved-from one left in `download` is then destroyed without
        // touching the files.
        return std::move(*download);
    }

    // Under the names a download of "informe.pdf" tries first: a link to a file outside the
    // download folder, a dangling link, and a folder.
    void place_obstacles() {
        // The link's target lies in root_, outside folder_, so following the link would overwrite
        // "fuera".
        write_file(root_ / "fuera.txt", "fuera");
        fs::create_symlink(root_ / "fuera.txt", folder_ / "informe.pdf");
        fs::create_symlink(root_ / "no-existe.pdf", folder_ / "informe (1).pdf");
        // A non-empty folder under the third candidate name: neither a rename onto it nor a
        // removal may succeed.
        fs::create_directory(folder_ / "informe (2).pdf");
        write_file(folder_ / "informe (2).pdf" / "dentro.txt", "dentro");
    }

    void expect_obstacles_intact() {
        EXPECT_EQ(fs::read_symlink(folder_ / "informe.pdf"), root_ / "fuera.txt");
        EXPECT_EQ(read_file(root_ / "fuera.txt"), "fuera");
        EXPECT_EQ(fs::read_symlink(folder_ / "informe (1).pdf"), root_ / "no-existe.pdf");
        // Had anything been written through the dangling link, this target would now exist.
        EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / "no-existe.pdf")));
        EXPECT_EQ(entries(folder_ / "informe (2).pdf"), std::vector<std::string>{"dentro.txt"});
        EXPECT_EQ(read_file(folder_ / "informe (2).pdf" / "dentro.txt"), "dentro");
    }

    fs::path root_;
    fs::path folder_;
};

TEST_F(PartialDownloadTest, CreateMakesTheMissingFoldersAndAPrivateOne) {
    const fs::path folder = root_ / "casa" / "Descargas";
    // The umask can only be read by setting it, so the old value is put back at once.
    const mode_t umask_now = umask(0);
    umask(umask_now);

    auto download = PartialDownload::create(folder, "informe.pdf");
    ASSERT_TRUE(download.has_value()) << download.error().message();

    // New parent folders get 0755 less the umask, while the private folder below is 0700 whatever
    // the umask.
    EXPECT_EQ(mode_of(root_ / "casa"), 0755u & ~umask_now);
    EXPECT_EQ(mode_of(folder), 0755u & ~umask_now);
    const fs::path partial = download->partial_path();
    EXPECT_EQ(partial.filename(), "informe.pdf");
    EXPECT_EQ(partial.parent_path().parent_path(), folder);
    const std::string private_name = partial.parent_path().filename().string();
    EXPECT_TRUE(private_name.starts_with(".tavupos-")) << private_name;
    // A fixed prefix followed by six characters, the same length as the template.
    EXPECT_EQ(private_name.size(), std::string_view(".tavupos-XXXXXX").size());
    EXPECT_EQ(entries(folder), std::vector<std::string>{private_name});
    EXPECT_EQ(mode_of(partial.parent_path()), 0700u);
    // create makes no file; the engine writes partial_path later.
    EXPECT_TRUE(entries(partial.parent_path()).empty());
}

TEST_F(PartialDownloadTest, CreateRefusesNamesThatAreNotSafeAndMakesNothing) {
    const fs::path folder = root_ / "Descargas nuevas";
    // Names that safe_download_name would change are refused rather than cleaned, including a
    // hidden name and one ending in a newline.
    for (const char* name : {"", ".", "..", "../x", "a/b", ".oculto", "informe.pdf\n"}) {
        auto download = PartialDownload::create(folder, name);
        ASSERT_FALSE(download.has_value()) << name;
        EXPECT_EQ(download.error(), std::errc::invalid_argument) << name;
    }
    // Refusals happen before any folder is made.
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(PartialDownloadTest, LandsUnderTheNameWhenFree) {
    fs::path landed;
    {
        PartialDownload download = written("informe.pdf", "contenido");
        auto finished = download.finish();
        ASSERT_TRUE(finished.has_value()) << finished.error().message();
        landed = *finished;
        // finish empties partial_path, and a second finish fails with bad_file_descriptor instead
        // of moving anything.
        EXPECT_TRUE(download.partial_path().empty());
        auto again = download.finish();
        ASSERT_FALSE(again.has_value());
        EXPECT_EQ(again.error(), std::errc::bad_file_descriptor);
    }
    // Checked after the scope, so the destructor of a finished download has left the landed file
    // alone.
    EXPECT_EQ(landed, folder_ / "informe.pdf");
    EXPECT_EQ(read_file(landed), "contenido");
    EXPECT_EQ(entries(folder_), std::vector<std::string>{"informe.pdf"});
}

TEST_F(PartialDownloadTest, TakesTheFirstFreeNumberedName) {
    write_file(folder_ / "informe.pdf", "uno");
    write_file(folder_ / "informe (1).pdf", "dos");

    // written returns a temporary: finish runs on it, and its destructor runs right after.
    auto finished = written("informe.pdf", "tres").finish();

    ASSERT_TRUE(finished.has_value()) << finished.error().message();
    EXPECT_EQ(*finished, folder_ / "informe (2).pdf");
    EXPECT_EQ(read_file(folder_ / "informe.pdf"), "uno");
    EXPECT_EQ(read_file(folder_ / "informe (1).pdf"), "dos");
    EXPECT_EQ(read_file(folder_ / "informe (2).pdf"), "tres");
    EXPECT_EQ(entries(folder_),
              (std::vector<std::string>{"informe (1).pdf", "informe (2).pdf", "informe.pdf"}));
}

TEST_F(PartialDownloadTest, NeverReplacesOrFollowsLinksOrFolders) {
    place_obstacles();

    auto finished = written("informe.pdf", "nuevo").finish();

    ASSERT_TRUE(finished.has_value()) << finished.error().message();
    // Numbers none, 1 and 2 are taken by a link, a dangling link and a folder, so 3 is the first
    // free name; a name counts as taken without following links.
    EXPECT_EQ(*finished, folder_ / "informe (3).pdf");
    EXPECT_EQ(read_file(*finished), "nuevo");
    expect_obstacles_intact();
    // The three obstacles plus the new file; the private folder is gone.
    EXPECT_EQ(entries(folder_).size(), 4u);
}

TEST_F(PartialDownloadTest, WithoutRenameNoReplaceLinksThenUnlinks) {
    // Either error makes finish treat renaming without replacement as unsupported.
    for (int unsupported : {EINVAL, ENOSYS}) {
        SCOPED_TRACE(unsupported);
        fs::remove_all(folder_);
        fs::create_directory(folder_);
        place_obstacles();
        PartialDownload download = written("informe.pdf", "nuevo");

        g_renameat2_calls = 0;
        // Set only around finish, so create and the write used the real call.
        g_renameat2_error = unsupported;
        auto finished = download.finish();
        g_renameat2_error = 0;

        EXPECT_GT(g_renameat2_calls, 0);
        ASSERT_TRUE(finished.has_value()) << finished.error().message();
        EXPECT_EQ(*finished, folder_ / "informe (3).pdf");
        EXPECT_EQ(read_file(*finished), "nuevo");
        // The file is linked under the new name and then unlinked from the partial name, leaving a
        // single name.
        EXPECT_EQ(fs::hard_link_count(*finished), 1u);
        expect_obstacles_intact();
        EXPECT_EQ(entries(folder_).size(), 4u);
    }
}

TEST_F(PartialDownloadTest, DiscardRemovesOnlyThePartialFileAndItsFolder) {
    write_file(folder_ / "informe.pdf", "del usuario");
    // Both ways must clean up the same, whether or not a file was written.
    enum class Way { kDiscard, kDestructor };
    for (Way way : {Way::kDiscard, Way::kDestructor}) {
        for (bool written_at_all : {true, false}) {
            SCOPED_TRACE(testing::Message() << (way == Way::kDiscard ? "discard" : "destructor")
                                            << (written_at_all ? ", written" : ", not written"));
            fs::path partial;
            {
                auto download = PartialDownload::create(folder_, "informe.pdf");
                ASSERT_TRUE(download.has_value()) << download.error().message();
                partial = download->partial_path();
                if (written_at_all) write_file(partial, "parcial");
                if (way == Way::kDiscard) {
                    download->discard();
                    EXPECT_TRUE(download->partial_path().empty());
                    // discard removes the folder at once, not only at destruction.
                    EXPECT_FALSE(fs::exists(partial.parent_path()));
                }
            }
            EXPECT_FALSE(fs::exists(partial.parent_path()));
            // The user's file of the same name directly in folder_ survives.
            EXPECT_EQ(entries(folder_), std::vector<std::string>{"informe.pdf"});
            EXPECT_EQ(read_file(folder_ / "informe.pdf"), "del usuario");
        }
    }
}

TEST_F(PartialDownloadTest, DiscardAlsoRemovesWhatTheEngineWroteBesideThePartialFile) {
    // The web engine writes to an intermediate file and renames it only once it is complete.
    write_file(folder_ / "informe.pdf.wkdownload", "del usuario");
    fs::path partial;
    {
        auto download = PartialDownload::create(folder_, "informe.pdf");
        ASSERT_TRUE(download.has_value()) << download.error().message();
        partial = download->partial_path();
        // The engine's side file sits beside partial_path inside the private folder; destruction
        // removes it along with the folder, while a same-named file directly in folder_ stays.
        write_file(partial.string() + ".wkdownload", "parcial");
    }
    EXPECT_FALSE(fs::exists(partial.parent_path()));
    EXPECT_EQ(entries(folder_), std::vector<std::string>{"informe.pdf.wkdownload"});
    EXPECT_EQ(read_file(folder_ / "informe.pdf.wkdownload"), "del usuario");
}

TEST_F(PartialDownloadTest, PrivateFolderRemovedFromUnderUsTouchesNothingElse) {
    // Someone else's folder then takes its name, with a file under the download's name or empty.
    for (bool with_file : {true, false}) {
        SCOPED_TRACE(with_file ? "with a file" : "empty");
        PartialDownload download = written("informe.pdf", "parcial");
        const fs::path private_folder = download.partial_path().parent_path();
        // The private folder is replaced by a new one under the same name; finish must fail with
        // no_such_file_or_directory, and neither finish nor discard may remove the new folder or
        // anything in it.
        fs::remove_all(private_folder);
        fs::create_directory(private_folder);
        if (with_file) write_file(private_folder / "informe.pdf", "ajeno");

        auto finished = download.finish();
        ASSERT_FALSE(finished.has_value());
        EXPECT_EQ(finished.error(), std::errc::no_such_file_or_directory);
        download.discard();

        EXPECT_EQ(entries(folder_), std::vector<std::string>{private_folder.filename().string()});
        if (with_file) {
            EXPECT_EQ(entries(private_folder), std::vector<std::string>{"informe.pdf"});
            EXPECT_EQ(read_file(private_folder / "informe.pdf"), "ajeno");
        } else {
            EXPECT_TRUE(entries(private_folder).empty());
        }
        // The test cleans up itself, since the download must leave these alone.
        fs::remove(private_folder / "informe.pdf");
        fs::remove(private_folder);
    }
}

TEST_F(PartialDownloadTest, MovingHandsTheDownloadOver) {
    std::optional<PartialDownload> first = written("a.txt", "a");
    std::optional<PartialDownload> second = written("b.txt", "b");
    const fs::path first_partial = first->partial_path();
    const fs::path second_partial = second->partial_path();

    PartialDownload moved = std::move(*first);
    first.reset();  // the moved-from object leaves the download alone
    EXPECT_EQ(moved.partial_path(), first_partial);
    EXPECT_EQ(read_file(first_partial), "a");

    moved = std::move(*second);  // discards "a.txt"
    second.reset();
    // Move assignment first discards the download it held, then takes over the other one.
    EXPECT_FALSE(fs::exists(first_partial.parent_path()));
    EXPECT_EQ(moved.partial_path(), second_partial);

    auto finished = moved.finish();
    ASSERT_TRUE(finished.has_value()) << finished.error().message();
    EXPECT_EQ(read_file(*finished), "b");
    // Only b.txt is left: a's private folder was removed by the assignment, and b's by finish.
    EXPECT_EQ(entries(folder_), std::vector<std::string>{"b.txt"});
}

}  // namespace
