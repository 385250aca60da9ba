// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up to the first frame: each program is started under a private Xvfb
// (a display it finds free) and timed from its exec to the first damage of a
// window it mapped, as the X server reports it (DAMAGE, no polling). The
// program and a bare window are started alternately, several rounds; the
// medians, their ratio and the shared libraries each had loaded by its first
// frame are printed.
//   foldarium_firstframe [--rounds N] PROGRAM REFERENCE
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <set>
#include <string>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

double nowms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "firstframe: %s\n", what.c_str());
    std::exit(1);
}

pid_t xvfb = 0;

void stopxvfb() {
    if (xvfb > 0) {
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
        xvfb = 0;
    }
}

// A private X server on a display it takes free itself; its number.
std::string startxvfb() {
    int said[2];
    if (pipe(said) != 0) fail("no pipe");
    xvfb = fork();
    if (xvfb < 0) fail("no fork");
    if (xvfb == 0) {
        close(said[0]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        const std::string fd = std::to_string(said[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
               "tcp", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(said[1]);
    std::string number;
    char c;
    while (read(said[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(said[0]);
    if (number.empty()) fail("Xvfb did not start");
    return ":" + number;
}

// Distinct shared objects in a process's maps.
int sharedlibraries(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::set<std::string> files;
    std::string line;
    while (std::getline(maps, line)) {
        const auto slash = line.find('/');
        if (slash == std::string::npos) continue;
        const std::string path = line.substr(slash);
        const auto base = path.rfind('/');
        if (path.find(".so", base) != std::string::npos) files.insert(path);
    }
    return int(files.size());
}

struct Start {
    double ms = 0;
    int libraries = 0;
};

// Starts `program` on `display` and waits for the first damage of a window
// of its that is mapped; then stops it.
Start firstframe(Display* x, const std::string& display, const std::string& program) {
    const Window root = DefaultRootWindow(x);
    XSelectInput(x, root, SubstructureNotifyMask);
    XSync(x, True);
    const double began = nowms();
    const pid_t child = fork();
    if (child < 0) fail("no fork");
    if (child == 0) {
        setenv("DISPLAY", display.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int damagebase = 0, errorbase = 0;
    XDamageQueryExtension(x, &damagebase, &errorbase);
    std::set<Window> mapped;
    Start start;
    const double deadline = began + 20000;
    while (start.ms == 0) {
        while (XPending(x) == 0) {
            pollfd p{ConnectionNumber(x), POLLIN, 0};
            if (nowms() > deadline) fail(program + " showed no frame in 20 s");
            poll(&p, 1, 100);
            int status = 0;
            if (waitpid(child, &status, WNOHANG) == child) fail(program + " ended before a frame");
        }
        XEvent e;
        XNextEvent(x, &e);
        if (e.type == CreateNotify && e.xcreatewindow.parent == root) {
            XDamageCreate(x, e.xcreatewindow.window, XDamageReportNonEmpty);
        } else if (e.type == MapNotify && e.xmap.event == root) {
            mapped.insert(e.xmap.window);
        } else if (e.type == damagebase + XDamageNotify) {
            const auto& d = reinterpret_cast<const XDamageNotifyEvent&>(e);
            // The first drawing into a window on the screen, not the little
            // unmapped windows a toolkit keeps for itself.
            if (mapped.count(d.drawable) && d.geometry.width > 50 && d.geometry.height > 50) {
                start.ms = nowms() - began;
                start.libraries = sharedlibraries(child);
            }
        }
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    // Its windows, and their damage objects with them, went with it.
    XSelectInput(x, root, NoEventMask);
    XSync(x, True);
    return start;
}

// A window may be gone before its damage is asked for: not an error here.
int ignore(Display*, XErrorEvent*) {
    return 0;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    int rounds = 15;
    std::vector<std::string> programs;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else
            programs.emplace_back(argv[i]);
    }
    if (programs.size() != 2) fail("usage: foldarium_firstframe [--rounds N] PROGRAM REFERENCE");
    const std::string display = startxvfb();
    std::atexit(stopxvfb);
    Display* x = nullptr;
    for (int i = 0; i < 100 && !x; ++i) {
        x = XOpenDisplay(display.c_str());
        if (!x) usleep(50000);
    }
    if (!x) fail("cannot open " + display);
    XSetErrorHandler(ignore);
    int eventbase = 0, errorbase = 0;
    if (!XDamageQueryExtension(x, &eventbase, &errorbase)) fail("no DAMAGE extension");
    // A first start of each, not counted: the files are in the page cache after it.
    firstframe(x, display, programs[0]);
    firstframe(x, display, programs[1]);
    std::vector<double> times[2];
    int libraries[2] = {0, 0};
    for (int r = 0; r < rounds; ++r) {
        for (int p = 0; p < 2; ++p) {
            const Start s = firstframe(x, display, programs[p]);
            times[p].push_back(s.ms);
            libraries[p] = s.libraries;
        }
    }
    const double a = median(times[0]), b = median(times[1]);
    for (int p = 0; p < 2; ++p) {
        const auto [lo, hi] = std::minmax_element(times[p].begin(), times[p].end());
        std::printf("firstframe: %-28s median %6.1f ms (%.1f to %.1f), %d shared libraries\n",
                    programs[p].substr(programs[p].rfind('/') + 1).c_str(), median(times[p]), *lo,
                    *hi, libraries[p]);
    }
    std::printf("firstframe: ratio %.2f over %d rounds, started alternately\n", a / b, rounds);
    XCloseDisplay(x);
    return 0;
}
