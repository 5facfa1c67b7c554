// Runs the built program on one path as a user does, without a shell, and collects what it
// writes to standard output and standard error and how it exits.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

extern char** environ;

namespace vellumine::test {

struct ToolRun {
    int exitCode = -1;  // the exit status, or minus the signal that ended the program
    std::string out;
    std::string err;
};

// Standard input is /dev/null; standard output and standard error are pipes, both drained as
// they fill so that neither can stall the program. A program still running after the timeout
// is killed and the test fails.
inline ToolRun RunTool(const std::string& path,
                       std::chrono::seconds timeout = std::chrono::seconds(60)) {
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
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);

    std::string program = VELLUMINE_BINARY, argument = path;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = -1;
    int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    if (spawned != 0) {
        ADD_FAILURE() << "posix_spawn " << program << ": " << std::strerror(spawned);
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
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return run;
}

}  // namespace vellumine::test
