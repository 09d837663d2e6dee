/*
 * Runs a child process over three pipes and turns its output and exit status into a result. The
 * constructor spawns it and keeps the parent's pipe ends, Write and ReadLine carry on a dialogue,
 * and Finish sends the last input, drains both outputs and reaps the child. Output read past a
 * returned line waits in buffered_, where ReadLine and Finish look first. A descriptor or pid_ of
 * -1 means there is none, so closing, killing or reaping again does nothing.
 */
#include "calc_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace tesmira::testing {
namespace {

// Long enough for a loaded CI machine; only there so that a hung driver fails the test.
constexpr int kWaitMs = 30000;

// The inherited LC_ALL is dropped, not just followed by the new one, because a lookup that stops
// at the first match would still find the old value.
std::vector<std::string> ChildEnvironment(const std::string& lc_all) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view var = *e;
    if (var.starts_with("LC_ALL=") || var.starts_with("LC_NUMERIC=") || var.starts_with("LANG="))
      continue;
    env.emplace_back(var);
  }
  env.push_back("LC_ALL=" + lc_all);
  return env;
}

// The pointers lead into the strings' own buffers, so the vector must outlive them and stay
// unchanged; the null at the end is what exec expects.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (auto& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

// Resetting the caller's variable keeps a second call from closing a number the system has since
// given to another file.
void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

CalcProcess::CalcProcess(std::vector<std::string> args, const CalcOptions& options) {
  signal(SIGPIPE, SIG_IGN);  // a driver that dies early must fail the test, not kill it
  int in[2], out[2], err[2];
  // Close-on-exec keeps the parent's ends out of the child, which would never see its input end
  // while holding the write end itself. The copies dup2 makes lack the flag and survive.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "cannot make pipes: " << std::strerror(errno);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.stdin_closed)
    posix_spawn_file_actions_addclose(&actions, 0);
  else if (options.stdin_path != nullptr)
    posix_spawn_file_actions_addopen(&actions, 0, options.stdin_path, O_RDONLY, 0);
  else
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  if (options.stdout_closed)
    posix_spawn_file_actions_addclose(&actions, 1);
  else if (options.stdout_path != nullptr)
    posix_spawn_file_actions_addopen(&actions, 1, options.stdout_path, O_WRONLY, 0);
  else
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  // The driver gets the default SIGPIPE that a shell gives it, not our ignored one.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &pipe_signal);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  args.insert(args.begin(), TESMIRA_CALC_PATH);
#if defined(TESMIRA_CALC_EMULATOR)
  // Built for another machine, the driver starts through its emulator (words split at '|').
  std::vector<std::string> emulator;
  // "a|b" gives the words a and b, and the driver's path follows them as the next argument.
  for (std::string_view rest = TESMIRA_CALC_EMULATOR; !rest.empty();) {
    const std::size_t bar = rest.find('|');
    emulator.emplace_back(rest.substr(0, bar));
    rest = bar == std::string_view::npos ? std::string_view{} : rest.substr(bar + 1);
  }
  args.insert(args.begin(), emulator.begin(), emulator.end());
#endif
  std::vector<std::string> env = ChildEnvironment(options.lc_all);
  const int rc = posix_spawnp(&pid_, args[0].c_str(), &actions, &attr, Pointers(args).data(),
                              Pointers(env).data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // The parent must drop the child's ends: while it held a write end itself, reading that pipe
  // would never reach the end.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  in_ = in[1];
  out_ = out[0];
  err_ = err[0];
  if (rc != 0) {
    ADD_FAILURE() << "cannot start " << TESMIRA_CALC_PATH << ": " << std::strerror(rc);
    pid_ = -1;
    CloseInput();
    CloseFd(out_);
    CloseFd(err_);
  }
}

CalcProcess::~CalcProcess() {
  Kill();
  CloseInput();
  CloseFd(out_);
  CloseFd(err_);
}

bool CalcProcess::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = in_ < 0 ? -1 : write(in_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ADD_FAILURE() << "cannot write to tesmira-calc";
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string CalcProcess::ReadLine() {
  for (;;) {
    // Lines that arrived together are served without waiting: with "7\n8" buffered, 7 is returned
    // and 8 stays for the next call.
    if (const auto end = buffered_.find('\n'); end != std::string::npos) {
      std::string line = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      return line;
    }
    pollfd fd{out_, POLLIN, 0};
    if (out_ < 0 || poll(&fd, 1, kWaitMs) <= 0) {
      ADD_FAILURE() << "no line from tesmira-calc (not flushed?)";
      return {};
    }
    char buf[4096];
    const ssize_t n = read(out_, buf, sizeof buf);
    // An unfinished last line stays in buffered_, from which Finish still takes it.
    if (n <= 0) {
      ADD_FAILURE() << "tesmira-calc closed its output";
      return {};
    }
    buffered_.append(buf, static_cast<std::size_t>(n));
  }
}

CalcResult CalcProcess::Finish(std::string_view input) {
  CalcResult result;
  if (!Started()) return result;
  result.out = std::move(buffered_);
  buffered_.clear();
  if (input.empty()) CloseInput();
  // Standard input, output and error, as far as each is still open.
  pollfd fds[] = {{in_, POLLOUT, 0}, {out_, POLLIN, 0}, {err_, POLLIN, 0}};
  std::string* sinks[] = {nullptr, &result.out, &result.err};
  while (fds[1].fd >= 0 || fds[2].fd >= 0) {
    // in_ turns -1 once the input is closed, and poll skips negative descriptors.
    fds[0].fd = in_;
    // The limit starts anew with each poll, so it bounds silence, not the total run.
    if (poll(fds, 3, kWaitMs) <= 0) {
      ADD_FAILURE() << "tesmira-calc did not finish";
      // Kill also reaps, so the Reap below returns -1 as the exit code.
      Kill();
      break;
    }
    if (fds[0].fd >= 0 && fds[0].revents != 0) {
      const ssize_t n = write(in_, input.data(), input.size());
      if (n > 0) input.remove_prefix(static_cast<std::size_t>(n));
      if (n < 0 && errno != EINTR && errno != EAGAIN) input = {};  // it stopped reading
      if (input.empty()) CloseInput();
    }
    for (int i = 1; i < 3; ++i) {
      // A hang-up also sets revents; once no data is left, the read returns 0 and that output is
      // closed.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        CloseFd(i == 1 ? out_ : err_);
        fds[i].fd = -1;
      }
    }
  }
  CloseInput();
  result.exit_code = Reap();
  return result;
}

void CalcProcess::Kill() {
  // kill() with -1 would signal every process it may reach.
  if (pid_ < 0) return;
  kill(pid_, SIGKILL);
  Reap();
}

int CalcProcess::Reap() {
  if (pid_ < 0) return -1;
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  // An exit with 3 gives 3; death by a signal gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void CalcProcess::CloseInput() {
  CloseFd(in_);
}

CalcResult RunCalc(std::vector<std::string> args, std::string_view input,
                   const CalcOptions& options) {
  CalcProcess process(std::move(args), options);
  return process.Finish(input);
}

}  // namespace tesmira::testing
