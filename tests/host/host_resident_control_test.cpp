// The resident host's control socket, server and client in this process: the runtime folder's checks, one
// resident host per user, the stale socket, paths that are not sockets, and what the server does with peers
// that send too much, junk, nothing at all, all at once, or come from another user.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include "ChildProcess.h"
#include "Files.h"
#include "TempDir.h"
#include "VirtualDisplay.h"
#include "resident/ControlSocket.h"

namespace {

namespace fs = std::filesystem;
using host::ControlServer;
using lj::test::TempDir;
namespace control = host::control;

// $XDG_RUNTIME_DIR pointed at a fresh folder of this user's, as the session makes it.
class RuntimeFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime = dir.path() + "/run";
    fs::create_directory(runtime);
    ::chmod(runtime.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  }
  TempDir dir;
  std::string runtime;
};

// A server answering on a thread of its own, as the host's poll would: trigger gets "shown", and what it
// logs is kept.
class Served : public RuntimeFolder {
 protected:
  void SetUp() override {
    RuntimeFolder::SetUp();
    std::string error;
    folder = control::folder(&error).value_or("");
    ASSERT_FALSE(folder.empty()) << error;
    ASSERT_TRUE(server.listen(folder, &error, nullptr)) << error;
    server.setHandler([](const std::string& command, const ControlServer::Reply& reply) {
      reply.send(command == "trigger" ? "shown" : command);
    });
    server.setLogger([this](const std::string& line) {
      std::lock_guard lock(mutex);
      logged.push_back(line);
    });
    thread = std::thread([this] {
      while (!stop) {
        std::vector<pollfd> fds;
        for (int fd : server.descriptors()) fds.push_back({fd, POLLIN, 0});
        auto limit = server.timeUntilDeadline().value_or(std::chrono::milliseconds(50));
        ::poll(fds.data(), fds.size(), static_cast<int>(std::min<long>(limit.count(), 50)));
        for (const auto& p : fds)
          if (p.revents) server.serve(p.fd);
        server.dropExpired();
      }
    });
  }
  void TearDown() override {
    stop = true;
    if (thread.joinable()) thread.join();
  }
  std::vector<std::string> logs() {
    std::lock_guard lock(mutex);
    return logged;
  }
  bool logMentions(const std::string& text) {
    for (const auto& line : logs())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  // A raw connection that sends `bytes` and gives back whatever it reads until the server closes it.
  std::string exchange(const std::string& bytes) {
    const int fd = connectRaw();
    if (fd < 0) return "<no connection>";
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    std::string got;
    char buffer[256];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) got.append(buffer, std::size_t(n));
    ::close(fd);
    return got;
  }
  int connectRaw() {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = folder + "/control";
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd);
      return -1;
    }
    return fd;
  }

  std::string folder;
  ControlServer server;
  std::atomic<bool> stop{false};
  std::thread thread;
  std::mutex mutex;
  std::vector<std::string> logged;
};

TEST_F(RuntimeFolder, IsMadeOnlyForThisUserAndRefusedWhenUnsetOrNotTheUsers) {
  std::string error;
  const auto made = control::folder(&error);
  ASSERT_TRUE(made) << error;
  EXPECT_EQ(*made, runtime + "/letterjump");
  EXPECT_EQ(lj::test::permissions(*made), 0700u);
  // A folder left open to others is closed again.
  ::chmod(made->c_str(), 0755);
  ASSERT_TRUE(control::folder(&error));
  EXPECT_EQ(lj::test::permissions(*made), 0700u);

  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_FALSE(control::folder(&error));
  EXPECT_NE(error.find("XDG_RUNTIME_DIR is not set"), std::string::npos) << error;
  ::setenv("XDG_RUNTIME_DIR", "relative/run", 1);
  EXPECT_FALSE(control::folder(&error));
  EXPECT_NE(error.find("not an absolute path"), std::string::npos) << error;
  // Others may write there: another user could put a socket of theirs in place.
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  ::chmod(runtime.c_str(), 0777);
  EXPECT_FALSE(control::folder(&error));
  EXPECT_NE(error.find("only this user may write"), std::string::npos) << error;
  ::chmod(runtime.c_str(), 0700);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(runtime.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(control::folder(&error));
    ASSERT_EQ(::chown(runtime.c_str(), 0, 0), 0);
  }
}

TEST_F(RuntimeFolder, AFolderThatIsALinkIsRefusedNotFollowed) {
  const std::string elsewhere = dir.path() + "/elsewhere";
  fs::create_directory(elsewhere);
  ::chmod(elsewhere.c_str(), 0755);
  fs::create_directory_symlink(elsewhere, runtime + "/letterjump");
  std::string error;
  EXPECT_FALSE(control::folder(&error));
  EXPECT_NE(error.find("is not a folder"), std::string::npos) << error;
  EXPECT_EQ(lj::test::permissions(elsewhere), 0755u);
}

TEST_F(RuntimeFolder, OneServerPerUserTheSecondNamesThePidOfTheFirst) {
  std::string error;
  const auto folder = control::folder(&error);
  ASSERT_TRUE(folder);
  ControlServer first, second;
  ASSERT_TRUE(first.listen(*folder, &error, nullptr)) << error;
  pid_t running = 0;
  EXPECT_FALSE(second.listen(*folder, &error, &running));
  EXPECT_EQ(running, ::getpid());
  EXPECT_NE(error.find("runs already"), std::string::npos) << error;
  EXPECT_NE(error.find("(pid " + std::to_string(::getpid()) + ")"), std::string::npos) << error;
}

TEST_F(RuntimeFolder, AStaleSocketIsReplaced) {
  std::string error;
  const auto folder = control::folder(&error);
  ASSERT_TRUE(folder);
  {
    // A host that died left its socket: nobody accepts on it.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s/control", folder->c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  }
  std::string answer;
  EXPECT_EQ(control::ask(*folder, "trigger", std::chrono::seconds(2), &answer, &error),
            control::AskResult::NoHost);
  ControlServer server;
  ASSERT_TRUE(server.listen(*folder, &error, nullptr)) << error;
  struct stat st {};
  ASSERT_EQ(::lstat(server.socketPath().c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A file or a link where the socket goes: the server does not replace it and the client does not follow it.
TEST_F(RuntimeFolder, ASocketPathThatIsAFileOrALinkIsRefusedNotFollowed) {
  std::string error;
  const auto folder = control::folder(&error);
  ASSERT_TRUE(folder);
  const std::string target = dir.path() + "/target";
  lj::test::writeFile(target, "keep");
  for (bool link : {false, true}) {
    SCOPED_TRACE(link ? "a link" : "a file");
    const std::string path = *folder + "/control";
    fs::remove(path);
    if (link)
      fs::create_symlink(target, path);
    else
      lj::test::writeFile(path, "not a socket");
    ControlServer server;
    EXPECT_FALSE(server.listen(*folder, &error, nullptr));
    EXPECT_NE(error.find("is not a socket"), std::string::npos) << error;
    std::string answer;
    EXPECT_EQ(control::ask(*folder, "trigger", std::chrono::seconds(2), &answer, &error),
              control::AskResult::Refused);
    EXPECT_NE(error.find("not following it"), std::string::npos) << error;
    EXPECT_EQ(fs::is_symlink(path), link);
    EXPECT_EQ(lj::test::readFile(target), "keep");
  }
}

TEST_F(Served, EachCommandIsAnsweredOnItsOwnConnection) {
  std::string answer, error;
  for (const char* command : {"trigger", "hide", "quit"}) {
    ASSERT_EQ(control::ask(folder, command, std::chrono::seconds(5), &answer, &error),
              control::AskResult::Answered)
        << error;
    EXPECT_EQ(answer, std::string(command) == "trigger" ? "shown" : command);
  }
  EXPECT_TRUE(logs().empty());
}

// What is not a command is answered with an error and logged; a line over the bound is not read to its end.
TEST_F(Served, OverlongLinesAndJunkAreRefusedWithALogLine) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string answer;
    std::string logged;
  };
  const std::vector<Case> cases{
      {"a line over the bound", std::string(control::kMaxLine + 1, 't') + "\n", "error: request too long",
       "longer than"},
      {"bytes without end", std::string(100'000, 'x'), "error: request too long", "longer than"},
      {"binary junk", std::string("\x00\xff\x1b[2Jtrigger\n", 14), "error: unknown request", "\\x00\\xff"},
      {"an unknown word", "launch /bin/sh\n", "error: unknown request", "launch /bin/sh"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(exchange(c.bytes), c.answer + "\n");
    EXPECT_TRUE(logMentions(c.logged)) << (logs().empty() ? "" : logs().back());
  }
  std::string answer, error;
  EXPECT_EQ(control::ask(folder, "trigger", std::chrono::seconds(5), &answer, &error),
            control::AskResult::Answered);
}

TEST_F(Served, AClientThatNeverWritesIsDroppedAtTheDeadlineWhileOthersAreServed) {
  const int silent = connectRaw();
  ASSERT_GE(silent, 0);
  const auto start = std::chrono::steady_clock::now();
  std::string answer, error;
  EXPECT_EQ(control::ask(folder, "trigger", std::chrono::seconds(1), &answer, &error),
            control::AskResult::Answered)
      << error;
  EXPECT_LT(std::chrono::steady_clock::now() - start, control::kLineDeadline);
  char byte;
  EXPECT_EQ(::recv(silent, &byte, 1, 0), 0);  // closed by the server
  EXPECT_GE(std::chrono::steady_clock::now() - start, control::kLineDeadline);
  ::close(silent);
  EXPECT_TRUE(logMentions("sent no whole line"));
}

TEST_F(Served, AHundredClientsAtOnceAreAllAnswered) {
  std::vector<std::thread> clients;
  std::atomic<int> answered{0};
  for (int i = 0; i < 100; ++i)
    clients.emplace_back([&] {
      std::string answer, error;
      if (control::ask(folder, "trigger", std::chrono::seconds(20), &answer, &error) ==
              control::AskResult::Answered &&
          answer == "shown")
        ++answered;
    });
  for (auto& client : clients) client.join();
  EXPECT_EQ(answered, 100);
  EXPECT_EQ(server.connectionCount(), 0u);
}

// Idle connections are accepted beside the request rather than ahead of it: none of them waits for another's
// deadline.
TEST_F(Served, ThreeHundredIdleConnectionsHoldNoRequestBack) {
  std::vector<int> idle;
  for (int i = 0; i < 300; ++i) idle.push_back(connectRaw());
  ASSERT_EQ(std::count(idle.begin(), idle.end(), -1), 0);
  const auto start = std::chrono::steady_clock::now();
  std::string answer, error;
  EXPECT_EQ(control::ask(folder, "trigger", std::chrono::seconds(10), &answer, &error),
            control::AskResult::Answered)
      << error;
  EXPECT_EQ(answer, "shown");
  EXPECT_LT(std::chrono::steady_clock::now() - start, control::kLineDeadline);
  // Still open: within the limit nothing is dropped before its deadline.
  char byte;
  int open = 0;
  for (int fd : idle) open += ::recv(fd, &byte, 1, MSG_DONTWAIT) < 0 && errno == EAGAIN;
  EXPECT_EQ(open, 300);
  for (int fd : idle) ::close(fd);
}

class ServedWithinEight : public Served {
 protected:
  void SetUp() override {
    server.setConnectionLimit(8);
    Served::SetUp();
  }
};

// Past the limit a new connection closes the oldest idle one: a client that never writes cannot keep a
// request out, and one that waits for its answer is never the one closed.
TEST_F(ServedWithinEight, PastTheLimitTheOldestIdleConnectionsAreClosedFirst) {
  std::vector<int> idle;
  for (int i = 0; i < 10; ++i) idle.push_back(connectRaw());
  std::string answer, error;
  ASSERT_EQ(control::ask(folder, "trigger", std::chrono::seconds(10), &answer, &error),
            control::AskResult::Answered)
      << error;
  // Ten idle and the request: the three oldest made room.
  for (std::size_t i = 0; i < idle.size(); ++i) {
    char byte;
    pollfd p{idle[i], POLLIN, 0};
    ::poll(&p, 1, i < 3 ? 5000 : 0);
    const ssize_t n = ::recv(idle[i], &byte, 1, MSG_DONTWAIT);
    EXPECT_EQ(n, i < 3 ? 0 : -1) << "connection " << i;
    ::close(idle[i]);
  }
  EXPECT_TRUE(logMentions("oldest idle connection"));
}

// The socket is opened to everyone on purpose, so that only the server's own check stands in the way.
TEST_F(Served, APeerOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run a client as the user nobody";
  if (!lj::test::onPath("setpriv")) GTEST_SKIP() << "setpriv is not installed";
  ::chmod(dir.path().c_str(), 0711);
  ::chmod(runtime.c_str(), 0711);
  ::chmod(folder.c_str(), 0711);
  ::chmod(server.socketPath().c_str(), 0666);
  const std::string client =
      "import socket,sys\n"
      "s=socket.socket(socket.AF_UNIX)\n"
      "s.connect(sys.argv[1])\n"
      "try:\n"
      "  s.sendall(b'trigger\\n')\n"
      "  print(repr(s.recv(100)))\n"
      "except (BrokenPipeError, ConnectionResetError):\n"
      "  print(repr(b''))\n";
  auto ran = lj::test::runProcess({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", LJ_PYTHON3,
                                   "-c", client, server.socketPath()});
  if (ran.exitStatus != 0 && ran.err.find("Permission") == std::string::npos &&
      ran.err.find("setpriv") != std::string::npos)
    GTEST_SKIP() << "cannot run a program as nobody here: " << ran.err;
  EXPECT_EQ(ran.exitStatus, 0) << ran.err;
  EXPECT_EQ(ran.out, "b''\n");  // closed without an answer
  EXPECT_TRUE(logMentions("refused a connection from user id 65534"))
      << (logs().empty() ? "" : logs().back());
}

}  // namespace
