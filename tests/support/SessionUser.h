// Gives SessionUser: the unprivileged user a desktop session's programs run as in a test (nobody when the
// tests run as root, as in CI, since sway refuses root; otherwise whoever runs them), a folder of the
// session's own that the user owns (its 0700 runtime folder and its home), commands wrapped to run as that
// user, and the sweep that ends whatever still runs in the session when it is over.
#pragma once

#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace lj::test {

class SessionUser {
 public:
  // nobody is in every Debian system and owns nothing, so a session run as nobody leaves no account, file or
  // process behind once its folder is removed; a user made for the tests would have to be made and removed
  // around each run, racing other test programs for /etc/passwd.
  static constexpr uid_t kNobody = 65534;
  static constexpr gid_t kNogroup = 65534;

  SessionUser() {
    dropsPrivileges_ = ::geteuid() == 0;
    uid_ = dropsPrivileges_ ? kNobody : ::geteuid();
    gid_ = dropsPrivileges_ ? kNogroup : ::getegid();
    std::string pattern = (std::filesystem::temp_directory_path() / "ljsession-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return;
    root_ = pattern;
    std::error_code ec;
    std::filesystem::create_directories(runtimeDir(), ec);
    std::filesystem::create_directories(home(), ec);
    ::chmod(runtimeDir().c_str(), 0700);
    giveOwnership(root_);
    // A build tree under a private folder (root's home) is out of the user's reach: its programs then run
    // with the one capability that lets them read and search folders, and nothing else of root's.
    if (dropsPrivileges_) {
      std::error_code ignored;
      reachesBuild_ = !canExecute(std::filesystem::read_symlink("/proc/self/exe", ignored).string());
    }
    // Processes of the session that outlive their parent come back to this one, to be ended and reaped here
    // rather than left to whatever init a container has.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  }
  ~SessionUser() {
    sweep();
    std::error_code ignored;
    if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
  }
  SessionUser(const SessionUser&) = delete;
  SessionUser& operator=(const SessionUser&) = delete;

  bool ok() const { return !root_.empty(); }
  // Whether `program` is on PATH.
  static bool installed(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');)
      if (!folder.empty() && ::access((folder + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
  }
  uid_t uid() const { return uid_; }
  gid_t gid() const { return gid_; }
  // Whether the session's programs run as another user than the tests.
  bool dropsPrivileges() const { return dropsPrivileges_; }

  const std::string& root() const { return root_; }
  std::string runtimeDir() const { return root_ + "/run"; }
  std::string home() const { return root_ + "/home"; }
  std::string file(const std::string& name) const { return root_ + "/" + name; }

  // Writes a file the user can read (and owns), making its folders on the way.
  void writeFile(const std::string& path, const std::string& content, mode_t mode = 0644) const {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    ::chmod(path.c_str(), mode);
    giveOwnership(path);
  }
  // Gives `path` and everything under it to the user.
  void giveOwnership(const std::string& path) const {
    if (!dropsPrivileges_) return;
    ::lchown(path.c_str(), uid_, gid_);
    std::error_code ec;
    if (!std::filesystem::is_directory(path, ec)) return;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path, ec))
      ::lchown(entry.path().c_str(), uid_, gid_);
  }

  // `argv` as the user runs it: through setpriv when the tests run as root. The program is killed if the
  // test's process dies first, so that a crashed test leaves no session behind. `program` is false for the
  // compositor, which never needs the build tree.
  std::vector<std::string> command(const std::vector<std::string>& argv, bool program = true) const {
    if (!dropsPrivileges_) return argv;
    std::vector<std::string> out{"setpriv", "--reuid=" + std::to_string(uid_),
                                 "--regid=" + std::to_string(gid_), "--clear-groups", "--pdeathsig=KILL"};
    if (program && reachesBuild_) {
      out.push_back("--inh-caps=+dac_read_search");
      out.push_back("--ambient-caps=+dac_read_search");
    }
    out.push_back("--");
    out.insert(out.end(), argv.begin(), argv.end());
    return out;
  }

  // The environment changes (in ChildProcess's form) for the session's programs: its home and runtime folder,
  // and nothing of a desktop the tests themselves may run in.
  std::vector<std::string> environment() const {
    return {"HOME=" + home(),
            "XDG_RUNTIME_DIR=" + runtimeDir(),
            "XDG_CONFIG_HOME=" + home() + "/.config",
            "XDG_CACHE_HOME=" + home() + "/.cache",
            "DISPLAY",
            "WAYLAND_DISPLAY",
            "WAYLAND_SOCKET",
            "SWAYSOCK",
            "I3SOCK",
            "DBUS_SESSION_BUS_ADDRESS",
            "XDG_SESSION_TYPE",
            "XDG_CURRENT_DESKTOP",
            "XDG_ACTIVATION_TOKEN",
            "DESKTOP_STARTUP_ID"};
  }

  // Whether the user may run `program` (a build tree under a private home folder is out of its reach).
  bool canExecute(const std::string& program) const {
    if (!dropsPrivileges_) return ::access(program.c_str(), X_OK) == 0;
    std::string line;
    for (const auto& word : command({"test", "-x", program})) line += "'" + word + "' ";
    return std::system(line.c_str()) == 0;
  }

  // The processes still running whose environment names `runtimeDir` as theirs: all that a session started,
  // whoever their parent is now.
  static std::vector<pid_t> processesOf(const std::string& runtimeDir) {
    std::vector<pid_t> found;
    const std::string wanted = "XDG_RUNTIME_DIR=" + runtimeDir;
    DIR* proc = ::opendir("/proc");
    if (!proc) return found;
    while (dirent* entry = ::readdir(proc)) {
      const pid_t pid = std::atoi(entry->d_name);
      if (pid <= 0 || pid == ::getpid()) continue;
      const std::string base = std::string("/proc/") + entry->d_name;
      std::ifstream stat(base + "/stat");
      std::string statLine;
      std::getline(stat, statLine);
      const auto close = statLine.rfind(')');
      if (close == std::string::npos || close + 2 >= statLine.size() || statLine[close + 2] == 'Z') continue;
      std::ifstream environ(base + "/environ", std::ios::binary);
      std::stringstream all;
      all << environ.rdbuf();
      std::string variable;
      while (std::getline(all, variable, '\0'))
        if (variable == wanted) {
          found.push_back(pid);
          break;
        }
    }
    ::closedir(proc);
    return found;
  }
  std::vector<pid_t> processes() const { return ok() ? processesOf(runtimeDir()) : std::vector<pid_t>{}; }

  // Ends what still runs in the session: asked to end, then killed after two seconds; reaps those that came
  // back to this process. The number of processes it found.
  std::size_t sweep() const {
    auto left = processes();
    const std::size_t count = left.size();
    for (pid_t pid : left) ::kill(pid, SIGTERM);
    for (int i = 0; i < 40 && !left.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      reap(left);
      left = processes();
    }
    for (pid_t pid : left) ::kill(pid, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    reap(left);
    return count;
  }

 private:
  static void reap(const std::vector<pid_t>& pids) {
    for (pid_t pid : pids) ::waitpid(pid, nullptr, WNOHANG);
  }

  bool dropsPrivileges_{false};
  bool reachesBuild_{false};  // the user's programs are given the capability to reach the build tree
  uid_t uid_{0};
  gid_t gid_{0};
  std::string root_;
};

}  // namespace lj::test
