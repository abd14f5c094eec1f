// Starts a program and watches the X server's root window until a page is visibly drawn: the
// logo's red is present and the page background covers a large part of the screen. Prints the
// milliseconds from just before the program started; then keeps the program (and every process
// it started) alive until standard input closes, so that its memory can be read, and ends them.
//
// Usage: paint_probe [--min-red PIXELS] [--min-background FRACTION] [--timeout-ms MS]
//                    [--log FILE] [--no-hold] -- PROGRAM [ARGS...]
// Output, one "key=value" per line: background_ms, painted_ms, pid, polls.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ipc.h>
#include <sys/prctl.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Colour {
    int r, g, b;
    int tolerance;  // per channel
};
// The logo's margin absorbs scaled edges and colour management (Chromium draws it #e62727).
constexpr Colour kLogoRed{0xe5, 0x2b, 0x2b, 6};
// The background is drawn flat and exact. The margin is kept small so that neither a
// browser's empty white view nor GTK's window background (Adwaita #f6f5f4) counts as the page.
constexpr Colour kPageBackground{0xfa, 0xf8, 0xf5, 2};

struct Options {
    // The 48 px logo alone gives about 1350 red pixels; the red brand text beside it about 400.
    long min_red = 1000;
    double min_background = 0.4;  // of the whole screen
    long timeout_ms = 30000;
    std::string log = "/dev/null";
    bool hold = true;
    std::vector<char*> command;
};

[[noreturn]] void die(const std::string& message) {
    std::fprintf(stderr, "paint_probe: %s\n", message.c_str());
    std::exit(2);
}

Options parse_options(int argc, char** argv) {
    Options options;
    int i = 1;
    auto value = [&](std::string_view name) -> std::string {
        if (i + 1 >= argc) die("missing value for " + std::string(name));
        return argv[++i];
    };
    for (; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (arg == "--min-red") {
            options.min_red = std::stol(value(arg));
        } else if (arg == "--min-background") {
            options.min_background = std::stod(value(arg));
        } else if (arg == "--timeout-ms") {
            options.timeout_ms = std::stol(value(arg));
        } else if (arg == "--log") {
            options.log = value(arg);
        } else if (arg == "--no-hold") {
            options.hold = false;
        } else {
            die("unknown option " + std::string(arg));
        }
    }
    for (; i < argc; ++i) options.command.push_back(argv[i]);
    if (options.command.empty()) die("no program given (paint_probe [options] -- program args)");
    options.command.push_back(nullptr);
    return options;
}

// A shared-memory image of the root window, refreshed in place.
class RootCapture {
  public:
    explicit RootCapture(Display* display) : display_(display) {
        if (!XShmQueryExtension(display_)) die("the X server has no MIT-SHM");
        const int screen = DefaultScreen(display_);
        root_ = RootWindow(display_, screen);
        image_ = XShmCreateImage(display_, DefaultVisual(display_, screen),
                                 DefaultDepth(display_, screen), ZPixmap, nullptr, &shm_,
                                 DisplayWidth(display_, screen), DisplayHeight(display_, screen));
        if (image_ == nullptr) die("XShmCreateImage failed");
        if (image_->bits_per_pixel != 32 || image_->red_mask != 0xff0000 ||
            image_->green_mask != 0xff00 || image_->blue_mask != 0xff) {
            die("expected a 24-bit true-colour screen with 32-bit pixels");
        }
        shm_.shmid = shmget(IPC_PRIVATE,
                            static_cast<std::size_t>(image_->bytes_per_line) *
                                static_cast<std::size_t>(image_->height),
                            IPC_CREAT | 0600);
        if (shm_.shmid < 0) die(std::string("shmget: ") + std::strerror(errno));
        shm_.shmaddr = image_->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
        // Removed now, freed when both sides detach, so no segment outlives the probe.
        shmctl(shm_.shmid, IPC_RMID, nullptr);
        shm_.readOnly = False;
        if (!XShmAttach(display_, &shm_)) die("XShmAttach failed");
        XSync(display_, False);
    }
    ~RootCapture() {
        XShmDetach(display_, &shm_);
        XDestroyImage(image_);
        shmdt(shm_.shmaddr);
    }
    RootCapture(const RootCapture&) = delete;
    RootCapture& operator=(const RootCapture&) = delete;

    void grab() {
        if (!XShmGetImage(display_, root_, image_, 0, 0, AllPlanes)) die("XShmGetImage failed");
    }

    struct Counts {
        long red = 0;
        long background = 0;
    };
    [[nodiscard]] Counts count() const {
        Counts counts;
        auto near = [](std::uint32_t pixel, Colour c) {
            const int r = static_cast<int>((pixel >> 16) & 0xff);
            const int g = static_cast<int>((pixel >> 8) & 0xff);
            const int b = static_cast<int>(pixel & 0xff);
            return std::abs(r - c.r) <= c.tolerance && std::abs(g - c.g) <= c.tolerance &&
                   std::abs(b - c.b) <= c.tolerance;
        };
        for (int y = 0; y < image_->height; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(
                image_->data + static_cast<std::ptrdiff_t>(y) * image_->bytes_per_line);
            for (int x = 0; x < image_->width; ++x) {
                if (near(row[x], kPageBackground)) {
                    ++counts.background;
                } else if (near(row[x], kLogoRed)) {
                    ++counts.red;
                }
            }
        }
        return counts;
    }
    [[nodiscard]] long pixels() const { return static_cast<long>(image_->width) * image_->height; }

  private:
    Display* display_;
    Window root_;
    XImage* image_ = nullptr;
    XShmSegmentInfo shm_{};
};

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Processes whose parent chain leads to this probe. As a child subreaper the probe inherits
// whatever its program's processes leave orphaned, so double-forked helpers count too.
std::vector<pid_t> descendants() {
    std::vector<std::pair<pid_t, pid_t>> parent_of;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) != 2) continue;
        parent_of.emplace_back(std::stoi(name), ppid);
    }
    std::vector<pid_t> found{getpid()};
    for (std::size_t i = 0; i < found.size(); ++i) {
        for (const auto& [pid, ppid] : parent_of) {
            if (ppid == found[i]) found.push_back(pid);
        }
    }
    found.erase(found.begin());
    return found;
}

void reap() {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

// Asks the program to end (unless it already has, and was reaped: its pid may be reused), then
// ends whatever of its processes remain.
void end_all(pid_t program, bool program_running) {
    if (program_running) kill(program, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline) {
        reap();
        if (descendants().empty()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (pid_t pid : descendants()) kill(pid, SIGKILL);
    while (waitpid(-1, nullptr, 0) > 0) {
    }
}

pid_t spawn(const Options& options) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, options.log.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    const int error =
        posix_spawnp(&pid, options.command[0], &actions, nullptr, options.command.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) die(std::string("cannot start ") + options.command[0] + ": " + strerror(error));
    return pid;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse_options(argc, argv);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) die("cannot open the display");
    prctl(PR_SET_CHILD_SUBREAPER, 1);

    RootCapture capture(display);
    const long min_background = static_cast<long>(options.min_background * capture.pixels());

    const Clock::time_point start = Clock::now();
    const pid_t program = spawn(options);

    std::optional<double> background_ms;
    std::optional<double> painted_ms;
    long polls = 0;
    bool exited = false;
    while (!painted_ms) {
        capture.grab();
        const double at = ms_since(start);
        ++polls;
        const auto counts = capture.count();
        if (counts.background >= min_background) {
            if (!background_ms) background_ms = at;
            if (counts.red >= options.min_red) painted_ms = at;
        }
        if (painted_ms) break;
        int status = 0;
        if (waitpid(program, &status, WNOHANG) == program) {
            exited = true;
            break;
        }
        if (at > static_cast<double>(options.timeout_ms)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    if (background_ms) std::printf("background_ms=%.1f\n", *background_ms);
    std::printf("pid=%d\npolls=%ld\n", program, polls);
    if (!painted_ms) {
        std::printf("error=%s\n", exited ? "the program ended before the page was drawn"
                                         : "timed out before the page was drawn");
        std::fflush(stdout);
        end_all(program, !exited);
        return 1;
    }
    std::printf("painted_ms=%.1f\n", *painted_ms);
    std::fflush(stdout);

    if (options.hold) {
        char buffer[256];
        while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
        }
    }
    end_all(program, true);
    XCloseDisplay(display);
    return 0;
}
