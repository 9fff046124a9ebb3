// Permission cases run as an ordinary user even when the suite runs as root: permission bits do
// not stop root.
#pragma once

#include <grp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace quillcast::testing {

// The user a root suite drops to ("nobody"); an ordinary suite stays itself.
inline constexpr uid_t kUnprivilegedId = 65534;

inline uid_t UnprivilegedUid() { return ::geteuid() == 0 ? kUnprivilegedId : ::geteuid(); }
inline gid_t UnprivilegedGid() { return ::geteuid() == 0 ? kUnprivilegedId : ::getegid(); }

// Gives a file or folder made by the test to the user `AsUnprivilegedUser` runs as.
inline void GiveToUnprivilegedUser(const std::string& path) {
  if (::geteuid() == 0) ::chown(path.c_str(), kUnprivilegedId, kUnprivilegedId);
}

// What a child's work reported, and how the child ended: 0 when `work` returned, 100 when it
// threw (the report is then the exception's message), 101 when the user could not be changed,
// 128 + the signal that ended it.
struct ChildRun {
  int status = -1;
  std::string report;
};

// Runs `work` in a forked child, after `prepare` (a false from it ends the child with 101), and
// hands back what it reported.
inline ChildRun InChild(const std::function<std::string()>& work,
                        const std::function<bool()>& prepare = {}) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  const pid_t child = ::fork();
  if (child < 0) return {};
  if (child == 0) {
    ::close(pipe_fds[0]);
    if (prepare && !prepare()) ::_exit(101);
    int status = 0;
    std::string report;
    try {
      report = work();
    } catch (const std::exception& error) {
      report = error.what();
      status = 100;
    }
    for (size_t done = 0; done < report.size();) {
      const ssize_t n = ::write(pipe_fds[1], report.data() + done, report.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::_exit(status);
  }
  ::close(pipe_fds[1]);
  ChildRun run;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) {
    run.report.append(buffer, static_cast<size_t>(n));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return run;
  run.status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
  return run;
}

// The same as the unprivileged user, member of `extra_groups` too. The folders the child works
// in must be open to it.
inline ChildRun AsUnprivilegedUser(const std::function<std::string()>& work,
                                   const std::vector<gid_t>& extra_groups = {}) {
  return InChild(work, [&extra_groups] {
    if (::geteuid() != 0) return true;
    std::vector<gid_t> groups = extra_groups;
    groups.push_back(kUnprivilegedId);
    return ::setgroups(groups.size(), groups.data()) == 0 &&
           ::setresgid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) == 0 &&
           ::setresuid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) == 0;
  });
}

}  // namespace quillcast::testing
