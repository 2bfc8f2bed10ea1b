#include "resident/ControlCommand.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "resident/ControlClient.h"

extern char** environ;

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

// How long a command waits for the host's answer; a host started for a trigger may first read a large
// catalogue.
constexpr std::chrono::milliseconds kAnswerLimit{10'000};
constexpr std::chrono::milliseconds kStartLimit{60'000};

// Through C's standard error rather than C++'s streams, whose start-up (locales and all) the front would pay
// at every trigger.
void say(const std::string& message) {
  std::fprintf(stderr, "letterjump: %s\n", message.c_str());
}

// Starts `letterjump --resident` with the command's other options, detached: in a session of its own, with
// nothing of this process's standard streams (whoever reads this command's output must not wait for the host
// to end), its output and messages in `log`. The program started is this one, so that `letterjump` hands the
// option to the host program as it does when a user runs it.
pid_t startResident(const std::vector<std::string>& args, const std::string& log, std::string* error) {
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) {
    *error = std::string("cannot find the letterjump program: ") + std::strerror(errno);
    return -1;
  }
  self[n] = '\0';
  std::vector<std::string> argv{self, "--resident"};
  for (std::size_t i = 0; i < args.size(); ++i)
    if (args[i] != "--trigger" && args[i] != "--no-start") argv.push_back(args[i]);
  std::vector<char*> pointers;
  for (auto& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t pid = -1;
  const int failed = ::posix_spawn(&pid, self, &actions, &attributes, pointers.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    *error = std::string("cannot start the resident host: ") + std::strerror(failed);
    return -1;
  }
  return pid;
}

// The last message a host that was started left in its log (the lines it wrote to standard error start with
// the program's name), control characters shown as '?'; empty when there is none.
std::string lastMessage(const std::string& log) {
  const int fd = ::open(log.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return "";
  char tail[4096];
  const off_t size = ::lseek(fd, 0, SEEK_END);
  const off_t from = size > off_t(sizeof tail) ? size - off_t(sizeof tail) : 0;
  const ssize_t n = size > 0 ? ::pread(fd, tail, sizeof tail, from) : 0;
  ::close(fd);
  if (n <= 0) return "";
  const std::string text(tail, static_cast<std::size_t>(n));
  const std::string prefix = "letterjump: ";
  std::size_t found = text.rfind("\n" + prefix);
  found = found != std::string::npos ? found + 1 : text.rfind(prefix, 0) == 0 ? 0 : std::string::npos;
  if (found == std::string::npos) return "";
  std::string line = text.substr(found + prefix.size());
  line = line.substr(0, line.find('\n'));
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return line.size() > 400 ? line.substr(0, 400) + "..." : line;
}

// What became of a host this command started that did not answer: how it ended, when it did within a moment,
// its last message, and where its log is.
std::string fateOf(pid_t started, const std::string& log) {
  std::string fate;
  for (int i = 0; i < 200; ++i) {
    int status = 0;
    if (::waitpid(started, &status, WNOHANG) == started) {
      fate = "the host this command started ended with " +
             (WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                : std::string("a signal"));
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const std::string message = lastMessage(log);
  if (!message.empty()) fate += (fate.empty() ? "" : ": ") + message;
  return (fate.empty() ? "" : fate + "; ") + "its messages are in " + log;
}

}  // namespace

int runControlCommand(const Options& options, const std::vector<std::string>& args) {
  std::string error;
  const auto folder = control::folder(&error);
  if (!folder) {
    say(error);
    return 1;
  }
  const char* command = options.command == Options::Command::Trigger ? "trigger"
                        : options.command == Options::Command::Hide  ? "hide"
                                                                     : "quit";
  std::string answer;
  auto result = control::ask(*folder, command, kAnswerLimit, &answer, &error);
  const std::string log = *folder + "/resident.log";
  pid_t started = -1;
  if (result == control::AskResult::NoHost) {
    if (options.command != Options::Command::Trigger || options.noStart) {
      say(std::string("no resident host runs") +
          (options.noStart ? " (and --no-start was given)" : "; start one with letterjump --resident"));
      return 1;
    }
    started = startResident(args, log, &error);
    if (started < 0) {
      say(error);
      return 1;
    }
    // Asked again until the new host listens (or a host that won the race to start answers).
    const auto deadline = Clock::now() + kStartLimit;
    while (result == control::AskResult::NoHost && Clock::now() < deadline) {
      int status = 0;
      if (::waitpid(started, &status, WNOHANG) == started) {
        // It may have found another host already running, which then answers.
        result = control::ask(*folder, command, kAnswerLimit, &answer, &error);
        if (result == control::AskResult::NoHost) {
          const std::string message = lastMessage(log);
          say("the resident host did not start (" +
              (WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                 : std::string("ended by a signal")) +
              ")" + (message.empty() ? "" : ": " + message) + "; its messages are in " + log);
          return 1;
        }
        started = -1;  // what answered is another host
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      result = control::ask(*folder, command, kStartLimit, &answer, &error);
    }
    if (result == control::AskResult::NoHost) {
      say("the resident host did not start in time");
      return 1;
    }
  }
  // A host this command started that fails tells why in its answer; where it could not, its log does.
  if (result == control::AskResult::Refused) {
    say(started > 0 ? error + "; " + fateOf(started, log) : error);
    return 1;
  }
  if (answer.rfind("error", 0) == 0) {
    say("the resident host answered: " + answer +
        (started > 0 ? "; its messages are in " + log : std::string()));
    return 1;
  }
  return 0;
}

}  // namespace host
