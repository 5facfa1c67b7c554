// RunCommand on Linux: fork and exec, the standard streams set up in the child.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "e2e/run_tool.h"

namespace vellumine::test {

namespace {

// A pseudo-terminal pair, both ends closed on exec; -1 each when none can be made.
struct Terminal {
    int master = -1;
    int slave = -1;
};

Terminal OpenTerminal() {
    Terminal t;
    if (::openpty(&t.master, &t.slave, nullptr, nullptr, nullptr) != 0) return {};
    ::fcntl(t.master, F_SETFD, FD_CLOEXEC);
    ::fcntl(t.slave, F_SETFD, FD_CLOEXEC);
    return t;
}

}  // namespace

bool TerminalAvailable() {
    const Terminal t = OpenTerminal();
    if (t.master < 0) return false;
    ::close(t.slave);
    ::close(t.master);
    return true;
}

bool FullDeviceAvailable() {
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

ToolRun RunCommand(std::vector<std::string> args, std::chrono::seconds timeout,
                   std::vector<std::string> environment, Stdout stdoutTo) {
    ToolRun run;
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return run;
    }
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        ::close(out[0]);
        ::close(out[1]);
        return run;
    }
    Terminal terminal;
    if (stdoutTo == Stdout::kTerminal) {
        terminal = OpenTerminal();
        if (terminal.master < 0) ADD_FAILURE() << "openpty: " << std::strerror(errno);
    }
    // fork and exec rather than posix_spawn: a child that shares the parent's memory until
    // its exec (as posix_spawn's does) has the parent's peak memory counted as its own, and
    // maxRssKiB must be the program's. A program that cannot be started exits with 127.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    char** const env = environment.empty() ? environ : envp.data();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only calls that are safe between fork and exec.
        const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        bool ready = in >= 0 && ::dup2(in, 0) == 0 && ::dup2(err[1], 2) == 2;
        switch (stdoutTo) {
            case Stdout::kCollected:
                ready = ready && ::dup2(out[1], 1) == 1;
                break;
            case Stdout::kFullDevice: {
                const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
                ready = ready && full >= 0 && ::dup2(full, 1) == 1;
                break;
            }
            case Stdout::kTerminal:
                ready = ready && terminal.slave >= 0 && ::dup2(terminal.slave, 1) == 1;
                break;
            case Stdout::kNone:
                ::close(1);
                break;
        }
        if (ready) ::execve(argv[0], argv.data(), env);
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    if (terminal.slave >= 0) ::close(terminal.slave);
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        ::close(out[0]);
        ::close(err[0]);
        if (terminal.master >= 0) ::close(terminal.master);
        return run;
    }

    // What reaches a terminal is collected as the pipe's would be; its master gives an error
    // once the program's side is closed.
    struct Stream {
        int fd;
        std::string* text;
        bool open;
    } streams[2] = {{terminal.master >= 0 ? terminal.master : out[0], &run.out, true},
                    {err[0], &run.err, true}};
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (streams[0].open || streams[1].open) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the program did not finish within " << timeout.count() << " s";
            ::kill(pid, SIGKILL);
            break;
        }
        pollfd fds[2];
        for (int i = 0; i < 2; ++i)
            fds[i] = {streams[i].open ? streams[i].fd : -1, POLLIN, 0};
        int ready = ::poll(fds, 2, 1000);
        if (ready < 0 && errno != EINTR) {
            ADD_FAILURE() << "poll: " << std::strerror(errno);
            ::kill(pid, SIGKILL);
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (ready <= 0 || fds[i].revents == 0) continue;
            char chunk[4096];
            ssize_t n = ::read(streams[i].fd, chunk, sizeof chunk);
            if (n > 0)
                streams[i].text->append(chunk, static_cast<size_t>(n));
            else if (n == 0 || errno != EINTR)
                streams[i].open = false;
        }
    }
    ::close(out[0]);
    ::close(err[0]);
    if (terminal.master >= 0) ::close(terminal.master);

    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.maxRssKiB = usage.ru_maxrss;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return run;
}

}  // namespace vellumine::test
