// The tmux session's header brings gtest, which must come before Xlib.
#include "tmux/tmux_session.h"

#include "x_server.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace {

// Xlib's default handler ends the test program on any error. A window may
// go between finding it and asking about it: that call fails instead.
int IgnoreXError(Display* /*display*/, XErrorEvent* /*error*/) {
    return 0;
}

// The line Xvfb writes to `fd`, without its end; empty when it ends first.
std::string ReadDisplayNumber(int fd) {
    std::string line;
    auto until = std::chrono::steady_clock::now() + Patience;
    while (line.find('\n') == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        pollfd waiting{fd, POLLIN, 0};
        char bytes[16];
        ssize_t n = 0;
        if (left.count() <= 0 || poll(&waiting, 1, static_cast<int>(left.count())) <= 0 ||
            (n = read(fd, bytes, sizeof bytes)) <= 0) {
            return {};
        }
        line.append(bytes, static_cast<size_t>(n));
    }
    return line.substr(0, line.find('\n'));
}

}  // namespace

bool XServer::Start(const std::string& screen, std::string& why) {
    int ready[2];
    if (pipe(ready) != 0) {
        why = "no pipe for Xvfb";
        return false;
    }
    server_ = fork();
    if (server_ == 0) {
        close(ready[0]);
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) {
            _exit(127);
        }
        std::string fd = std::to_string(ready[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
               "-nolisten", "tcp", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ready[1]);
    std::string number = ReadDisplayNumber(ready[0]);
    close(ready[0]);
    if (number.empty()) {
        why = "Xvfb did not start";
        return false;
    }
    name_ = ":" + number;
    display_ = XOpenDisplay(name_.c_str());
    if (!display_) {
        why = "could not open Xvfb's display " + name_;
        return false;
    }
    XSetErrorHandler(IgnoreXError);
    return true;
}

XServer::~XServer() {
    if (display_) {
        XCloseDisplay(display_);
    }
    if (server_ > 0) {
        kill(server_, SIGTERM);
        waitpid(server_, nullptr, 0);
    }
}

Window FindWindow(Display* display, Window under, const char* title) {
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display, under, &root, &parent, &children, &count)) {
        return 0;
    }
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
            if (std::string(name) == title) {
                found = children[i];
            }
            XFree(name);
        }
        if (!found) {
            found = FindWindow(display, children[i], title);
        }
    }
    if (children) {
        XFree(children);
    }
    return found;
}

void SendClose(Display* display, Window window) {
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &close);
    XFlush(display);
}
