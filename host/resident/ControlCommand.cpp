#include "resident/ControlCommand.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

}  // namespace

int runControlCommand(const Options& options, const std::vector<std::string>& args) {
  std::string error;
  const auto folder = control::folder(&error);
  if (!folder) {
    say(error);
    return 1;
  }
  std::string command = options.command == Options::Command::Trigger ? "trigger"
                        : options.command == Options::Command::Hide  ? "hide"
                                                                     : "quit";
  // The token the desktop gave whoever runs the trigger (a key binding's command), for the overlay to take
  // the focus with where the compositor asks for one; one that cannot travel is left behind.
  if (options.command == Options::Command::Trigger) {
    for (const char* variable : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
      const char* token = std::getenv(variable);
      if (token && control::isTriggerToken(token)) {
        command += std::string(" ") + token;
        break;
      }
    }
  }
  std::string answer;
  auto result = control::ask(*folder, command, kAnswerLimit, &answer, &error);
  if (result == control::AskResult::NoHost) {
    if (options.command != Options::Command::Trigger || options.noStart) {
      say(std::string("no resident host runs") +
          (options.noStart ? " (and --no-start was given)" : "; start one with letterjump --resident"));
      return 1;
    }
    const std::string log = *folder + "/resident.log";
    const pid_t started = startResident(args, log, &error);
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
          say("the resident host did not start (" +
              (WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                 : std::string("ended by a signal")) +
              "); its messages are in " + log);
          return 1;
        }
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
  if (result == control::AskResult::Refused) {
    say(error);
    return 1;
  }
  if (answer.rfind("error", 0) == 0) {
    say("the resident host answered: " + answer);
    return 1;
  }
  return 0;
}

}  // namespace host
