// Runs the host program headless on a script, as a user would, and collects what it prints.
#pragma once

#include <sys/wait.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace ljtest {

struct HostResult {
  int exitStatus{-1};
  std::vector<nlohmann::json> lines;  // every line of standard output, parsed
  std::string stderrText;

  std::vector<nlohmann::json> dumps() const {
    std::vector<nlohmann::json> out;
    for (auto& l : lines)
      if (l.contains("dump")) out.push_back(l["dump"]);
    return out;
  }
  std::vector<std::string> launches() const {
    std::vector<std::string> out;
    for (auto& l : lines)
      if (l.contains("launch")) out.push_back(l["launch"]);
    return out;
  }
  std::vector<std::string> logs() const {
    std::vector<std::string> out;
    for (auto& l : lines)
      if (l.contains("log")) out.push_back(l["log"]);
    return out;
  }
};

// A temporary folder of its own for each run's files.
inline std::string makeTempDir() {
  char pattern[] = "/tmp/ljhost-XXXXXX";
  return ::mkdtemp(pattern) ? std::string(pattern) : std::string();
}

inline HostResult runHost(const std::string& script, const std::vector<std::string>& args,
                          const std::string& workDir) {
  const std::string scriptPath = workDir + "/script.txt";
  const std::string errPath = workDir + "/stderr.txt";
  std::ofstream(scriptPath) << script;
  std::string cmd = std::string(LJ_HOST_BINARY) + " --headless --script '" + scriptPath + "'";
  for (auto& a : args) cmd += " '" + a + "'";
  cmd += " 2>'" + errPath + "'";
  HostResult result;
  FILE* pipe = ::popen(cmd.c_str(), "r");
  if (!pipe) return result;
  std::string line;
  char buffer[65536];
  std::string pending;
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) pending.append(buffer, n);
  const int status = ::pclose(pipe);
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::istringstream in(pending);
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    result.lines.push_back(nlohmann::json::parse(line, nullptr, false));
  }
  std::ifstream err(errPath);
  std::stringstream e;
  e << err.rdbuf();
  result.stderrText = e.str();
  return result;
}

// Depth-first search of a dump's windows for the view with that field name.
inline const nlohmann::json* findView(const nlohmann::json& view, const std::string& name) {
  if (view.contains("name") && view["name"] == name) return &view;
  if (view.contains("subviews")) {
    for (auto& s : view["subviews"])
      if (auto* found = findView(s, name)) return found;
  }
  return nullptr;
}

inline const nlohmann::json* findInDump(const nlohmann::json& dump, const std::string& name) {
  for (auto& w : dump["windows"])
    if (auto* found = findView(w, name)) return found;
  return nullptr;
}

}  // namespace ljtest
