#include "launch/DesktopLaunch.h"

#include <fcntl.h>
#include <gio/gdesktopappinfo.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <syslog.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "base/LazyLibrary.h"

namespace host {

namespace {

// Runs in the launched child before it starts the application: a session of its own, so that the caller's
// terminal and its signals do not reach it.
void detachChild(gpointer) {
  ::setsid();
}

// libsystemd, opened at the first launch: only its journal stream is needed, and a machine without it
// sends the output to /dev/null.
using JournalStream = decltype(&sd_journal_stream_fd);
JournalStream journalStream() {
  static host::LazyLibrary library("libsystemd.so.0");
  static JournalStream function = [] {
    JournalStream bound = nullptr;
    library.bind(bound, "sd_journal_stream_fd");
    return bound;
  }();
  return library.ok() ? function : nullptr;
}

// Where the application's standard output and error go: a stream into the user's journal under the entry's
// name, where the journal runs, else /dev/null. -1 when neither can be opened.
int applicationOutput(const std::string& desktopFile) {
  std::string name = desktopFile.substr(desktopFile.rfind('/') + 1);
  if (name.size() > 8 && name.compare(name.size() - 8, 8, ".desktop") == 0) name.resize(name.size() - 8);
  if (JournalStream stream = journalStream()) {
    const int fd = stream(name.c_str(), LOG_INFO, 0);
    if (fd >= 0) {
      ::fcntl(fd, F_SETFD, FD_CLOEXEC);
      return fd;
    }
  }
  return ::open("/dev/null", O_WRONLY | O_CLOEXEC);
}

void noteProcess(GDesktopAppInfo*, GPid pid, gpointer data) {
  *static_cast<pid_t*>(data) = pid;
}

}  // namespace

bool isActivationToken(const std::string& token) {
  if (token.empty() || token.size() > 4096) return false;
  for (const char c : token)
    if (c <= ' ' || c > '~') return false;
  return true;
}

bool launchDesktopEntry(const std::string& desktopFile, Reaping reaping, std::string* error, pid_t* process,
                        const std::string& activationToken) {
  if (process) *process = 0;
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(desktopFile.c_str());
  if (!info) {
    *error = "the desktop entry " + desktopFile +
             " can no longer be launched (its program is not found, "
             "or the entry is not an application)";
    return false;
  }
  const int output = applicationOutput(desktopFile);
  if (output < 0) {
    g_object_unref(info);
    *error = "no place for the application's output (/dev/null cannot be opened)";
    return false;
  }
  GError* failure = nullptr;
  // Without G_SPAWN_DO_NOT_REAP_CHILD, GLib starts the application through an intermediate child that exits
  // at once, so the caller leaves no child to reap and the application outlives it.
  auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDIN_FROM_DEV_NULL);
  if (reaping == Reaping::ByCaller) flags = static_cast<GSpawnFlags>(flags | G_SPAWN_DO_NOT_REAP_CHILD);
  pid_t started = 0;
  // The compositor hands the focus to the application that shows a token it gave out; GIO's own launch
  // context names no display, so the environment is the only change it makes.
  GAppLaunchContext* context = nullptr;
  if (isActivationToken(activationToken)) {
    context = g_app_launch_context_new();
    g_app_launch_context_setenv(context, "XDG_ACTIVATION_TOKEN", activationToken.c_str());
    g_app_launch_context_setenv(context, "DESKTOP_STARTUP_ID", activationToken.c_str());
  }
  const bool ok =
      g_desktop_app_info_launch_uris_as_manager_with_fds(info, nullptr, context, flags, detachChild, nullptr,
                                                         noteProcess, &started, -1, output, output, &failure);
  if (context) g_object_unref(context);
  ::close(output);
  if (!ok) *error = failure && failure->message ? failure->message : "the application could not be started";
  if (failure) g_error_free(failure);
  g_object_unref(info);
  if (ok && process && reaping == Reaping::ByCaller) *process = started;
  return ok;
}

bool endedAsLaunchHelper(pid_t pid) {
  // The name in /proc/PID/stat stays readable until the process is collected; the kernel keeps 15 bytes of
  // it.
  static const std::string kHelper = std::string("gio-launch-desktop").substr(0, 15);
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto open = stat.find('('), close = stat.rfind(')');
  return open != std::string::npos && close != std::string::npos && close > open &&
         stat.compare(open + 1, close - open - 1, kHelper) == 0;
}

namespace {

// What is wrong with the program at `path` or the interpreter its first line names; empty when nothing is.
// Their rights are the effective user's, as exec checks them.
std::string programFault(const std::string& path) {
  struct stat about {};
  if (::stat(path.c_str(), &about) != 0) return "the program " + path + " was not found";
  if (!S_ISREG(about.st_mode) || ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) != 0)
    return "the program " + path + " cannot be run (not executable)";
  std::ifstream in(path, std::ios::binary);
  std::string first(256, '\0');
  in.read(first.data(), static_cast<std::streamsize>(first.size()));
  first.resize(static_cast<std::size_t>(in.gcount()));
  if (first.rfind("#!", 0) != 0) return {};
  const auto start = first.find_first_not_of(" \t", 2);
  const auto end = first.find_first_of(" \t\n", start);
  if (start == std::string::npos) return {};
  const std::string interpreter = first.substr(start, end == std::string::npos ? end : end - start);
  if (::stat(interpreter.c_str(), &about) != 0)
    return "the interpreter " + interpreter + " of " + path + " was not found";
  if (!S_ISREG(about.st_mode) || ::faccessat(AT_FDCWD, interpreter.c_str(), X_OK, AT_EACCESS) != 0)
    return "the interpreter " + interpreter + " of " + path + " cannot be run (not executable)";
  return {};
}

}  // namespace

std::string launchFailureReason(const std::string& desktopFile, int waitStatus, bool asHelper) {
  if (!WIFEXITED(waitStatus)) return {};
  const int code = WEXITSTATUS(waitStatus);
  // A shell or a terminal that could not find or run the program says so with 127 or 126.
  if (!(asHelper && code != 0) && code != 126 && code != 127) return {};
  std::string fault;
  if (GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(desktopFile.c_str())) {
    const char* executable = g_app_info_get_executable(G_APP_INFO(info));
    gchar* path = executable ? g_find_program_in_path(executable) : nullptr;
    fault = path ? programFault(path)
                 : "the program " + std::string(executable ? executable : "") + " was not found";
    g_free(path);
    g_object_unref(info);
  }
  if (!fault.empty()) return fault;
  if (code == 127) return "the program or its interpreter was not found";
  if (code == 126) return "the program or its interpreter cannot be run (not executable)";
  return "the program could not be started (its launch helper ended with status " + std::to_string(code) +
         ")";
}

}  // namespace host
