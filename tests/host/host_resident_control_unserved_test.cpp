// The resident host's control server while the host's loop is not turning (stopped, or busy for longer than
// a connection's deadline), each turn made by hand: a request nobody waits for any more is not carried out,
// and a host that cannot go on answers everyone who asked, with its reason.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <filesystem>
#include <thread>

#include "TempDir.h"
#include "resident/ControlSocket.h"

namespace {

using host::ControlServer;
using lj::test::TempDir;
namespace control = host::control;

// The server of a host that is not turning its loop (stopped, busy): what it serves is served by hand.
class Unserved : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string runtime = dir.path() + "/run";
    std::filesystem::create_directory(runtime);
    ::chmod(runtime.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    std::string error;
    folder = control::folder(&error).value_or("");
    ASSERT_TRUE(server.listen(folder, &error, nullptr)) << error;
    server.setHandler([this](const std::string& command, const ControlServer::Reply& reply) {
      carriedOut.push_back(command);
      reply.send("shown");
    });
    server.setLogger([this](const std::string& line) { logged += line + "\n"; });
  }
  // One turn of a host's loop: a poll that does not wait, and what is ready served.
  void turn() {
    std::vector<pollfd> fds;
    for (int fd : server.descriptors()) fds.push_back({fd, POLLIN, 0});
    ::poll(fds.data(), fds.size(), 0);
    for (const auto& p : fds)
      if (p.revents) server.serve(p.fd);
  }
  int connectAndSend(const std::string& line) {
    sockaddr_un address;
    std::string error;
    control::socketAddress(server.socketPath(), &address, &error);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
    if (!line.empty()) ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
    return fd;
  }
  static std::string readAll(int fd) {
    std::string got;
    char buffer[256];
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, 5000) == 1) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      got.append(buffer, std::size_t(n));
    }
    return got;
  }

  TempDir dir;
  std::string folder;
  ControlServer server;
  std::vector<std::string> carriedOut;
  std::string logged;
};

TEST_F(Unserved, ARequestWhoseClientHasGoneIsNotCarriedOut) {
  const int fd = connectAndSend("trigger\n");
  ASSERT_GE(fd, 0);
  ::close(fd);  // the command gave up
  for (int i = 0; i < 3; ++i) turn();
  EXPECT_TRUE(carriedOut.empty());
  EXPECT_NE(logged.find("whose client had gone was not carried out"), std::string::npos) << logged;
  EXPECT_EQ(server.connectionCount(), 0u);
}

TEST_F(Unserved, ARequestReadPastItsConnectionsDeadlineIsRefusedNotCarriedOut) {
  const int fd = connectAndSend("");
  ASSERT_GE(fd, 0);
  turn();  // accepted; the loop then stops for longer than the deadline
  ASSERT_EQ(server.connectionCount(), 1u);
  ::send(fd, "trigger\n", 8, MSG_NOSIGNAL);
  std::this_thread::sleep_for(control::kLineDeadline + std::chrono::milliseconds(100));
  turn();
  EXPECT_EQ(readAll(fd), "error: the request was not read within 2000 ms\n");
  ::close(fd);
  EXPECT_TRUE(carriedOut.empty());
  EXPECT_NE(logged.find("read after its deadline"), std::string::npos) << logged;
}

// A host that fails after it began to listen answers everyone who asked, the connections it had not accepted
// yet too, and leaves no socket to connect to.
TEST_F(Unserved, AHostThatCannotGoOnAnswersEveryConnectionWithItsReason) {
  std::vector<int> fds{connectAndSend("trigger\n")};
  turn();
  ASSERT_EQ(server.connectionCount(), 1u);
  fds.push_back(connectAndSend("trigger\n"));
  fds.push_back(connectAndSend("hide\n"));
  server.failAll("error: no display");
  for (int fd : fds) {
    EXPECT_EQ(readAll(fd), "error: no display\n");
    ::close(fd);
  }
  EXPECT_TRUE(carriedOut.empty());
  std::string answer, error;
  EXPECT_EQ(control::ask(folder, "trigger", std::chrono::seconds(2), &answer, &error),
            control::AskResult::NoHost);
}

}  // namespace
