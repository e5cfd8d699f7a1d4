/*
 * Moves the backend's older log files on before a new one is opened, and writes the shell's own
 * error lines.
 */
#include "shell/service/service_logs.h"

#include <fcntl.h>

#include <cstdio>
#include <fstream>

namespace tulvo::shell {

std::string generation_name(const std::string& name, int generation) {
  // The last dot counts: "service.err.log" with 1 becomes "service.err.1.log".
  auto dot = name.rfind('.');
  if (dot == std::string::npos) return name + "." + std::to_string(generation);
  return name.substr(0, dot) + "." + std::to_string(generation) + name.substr(dot);
}

osproc::Fd open_service_log(const std::string& folder, const std::string& name) {
  auto at = [&](const std::string& file) { return folder + "/" + file; };
  // Highest first: .2 replaces .3, then .1 becomes .2, which frees .1 for the current file. The
  // other order would overwrite a generation before it had moved. A missing file only makes its
  // own rename fail.
  for (int g = 2; g >= 1; --g)
    (void)std::rename(at(generation_name(name, g)).c_str(),
                      at(generation_name(name, g + 1)).c_str());
  (void)std::rename(at(name).c_str(), at(generation_name(name, 1)).c_str());
  return osproc::Fd(::open(at(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
}

void log_service_error(const std::string& folder, const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::ofstream out(folder + "/service.err.log", std::ios::app);
  out << "tulvolabs: " << message << "\n";
}

}  // namespace tulvo::shell
