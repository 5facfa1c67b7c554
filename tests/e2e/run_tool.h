// Runs programs as a user does, without a shell, and collects what they write to standard
// output and standard error and how they exit.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace vellumine::test {

struct ToolRun {
    int exitCode = -1;  // the exit status, or minus the signal that ended the program
    std::string out;
    std::string err;
    // The program's peak resident set size, in KiB. It is never below the test process's own
    // resident size when it started the program: the child's copy of that counts until exec.
    long maxRssKiB = 0;
};

// Standard input is /dev/null; standard output and standard error are pipes, both drained as
// they fill so that neither can stall the program. A program still running after the timeout
// is killed and the test fails. The program gets this process's environment, or the one given
// ("NAME=value" each).
inline ToolRun RunCommand(std::vector<std::string> args,
                          std::chrono::seconds timeout = std::chrono::seconds(60),
                          std::vector<std::string> environment = {}) {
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
        const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (in >= 0 && ::dup2(in, 0) == 0 && ::dup2(out[1], 1) == 1 && ::dup2(err[1], 2) == 2)
            ::execve(argv[0], argv.data(), env);
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        ::close(out[0]);
        ::close(err[0]);
        return run;
    }

    struct Stream {
        int fd;
        std::string* text;
        bool open;
    } streams[2] = {{out[0], &run.out, true}, {err[0], &run.err, true}};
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

    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.maxRssKiB = usage.ru_maxrss;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return run;
}

// The program the tests run: the one the environment variable VELLUMINE_PROGRAM names when it
// is set (scripts/test.sh names the Release build users get), else the one built with the
// tests.
inline std::string ProgramPath() {
    const char* named = std::getenv("VELLUMINE_PROGRAM");
    return named != nullptr && *named != '\0' ? named : VELLUMINE_BINARY;
}

// The program on one file.
inline ToolRun RunTool(const std::string& path,
                       std::chrono::seconds timeout = std::chrono::seconds(60),
                       std::vector<std::string> environment = {}) {
    return RunCommand({ProgramPath(), path}, timeout, std::move(environment));
}

}  // namespace vellumine::test
