// A real SSH server (OpenSSH's sshd) on 127.0.0.1 for the SFTP tests, with host keys made for
// the test, password logins only and a log that shows every login attempt.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "support/ServerProcess.h"
#include "support/TempDir.h"

namespace quillcast::testing {

class SshServer {
 public:
  // sshd runs only as root, and needs Debian's openssh-server.
  static bool Available() {
    return ::geteuid() == 0 && ::access("/usr/sbin/sshd", X_OK) == 0 &&
           ::access("/usr/bin/ssh-keygen", X_OK) == 0;
  }

  explicit SshServer(const TempDir& dir) : dir_(dir) {
    ::mkdir("/run/sshd", 0755);  // sshd's privilege separation folder
    for (const char* key : {"host_key", "other_key"}) {
      const std::string command =
          "/usr/bin/ssh-keygen -q -t ed25519 -N '' -C '' -f " + dir_.File(key) + " </dev/null";
      if (std::system(command.c_str()) != 0) return;
    }
    port_ = FreePort();
    WriteFile(dir_.File("sshd_config"),
              "Port " + std::to_string(port_) + "\nListenAddress 127.0.0.1\nHostKey " +
                  dir_.File("host_key") + "\nPidFile " + dir_.File("sshd.pid") +
                  "\nUsePAM no\nPasswordAuthentication yes\nPubkeyAuthentication no\n"
                  "KbdInteractiveAuthentication no\nStrictModes no\nLogLevel DEBUG\n"
                  "Subsystem sftp internal-sftp\n");
    process_ = std::make_unique<ServerProcess>(std::vector<std::string>{
        "/usr/sbin/sshd", "-D", "-f", dir_.File("sshd_config"), "-E", dir_.File("sshd.log")});
    started_ = WaitForPort(port_);
  }

  bool started() const { return started_; }
  int port() const { return port_; }
  // The server's key, and another one, as "type base64" the way known_hosts writes them.
  std::string HostKey() const { return KeyOf("host_key.pub"); }
  std::string OtherKey() const { return KeyOf("other_key.pub"); }
  // The host key's fingerprint as ssh-keygen shows it ("SHA256:...").
  std::string Fingerprint() const {
    return Field(Output("/usr/bin/ssh-keygen -lf " + dir_.File("host_key.pub")), 1);
  }
  // Password login attempts the server has seen.
  int PasswordsSent() const {
    const std::string log = ReadFile(dir_.File("sshd.log"));
    int count = 0;
    for (size_t at = log.find("method password"); at != std::string::npos;
         at = log.find("method password", at + 1)) {
      ++count;
    }
    return count;
  }

 private:
  std::string KeyOf(const char* file) const {
    const std::string text = ReadFile(dir_.File(file));
    return Field(text, 0) + " " + Field(text, 1);
  }
  static std::string Field(const std::string& line, int index) {
    std::istringstream in(line);
    std::string field;
    for (int i = 0; i <= index; ++i) in >> field;
    return field;
  }
  static std::string Output(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
      char buffer[4096];
      for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
      ::pclose(pipe);
    }
    return out;
  }

  const TempDir& dir_;
  int port_ = 0;
  bool started_ = false;
  std::unique_ptr<ServerProcess> process_;
};

}  // namespace quillcast::testing
