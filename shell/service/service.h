// The supervisor's state, shared with the rest of the shell: the backend's
// port and token, the child the shell started, its status and the channel
// that asks for a restart. Each field has a lock of its own; no operation
// holds two.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "internal/osproc/command.h"

namespace tulvo::shell {

enum class ServiceStatus : uint8_t { starting = 0, slow = 1, failed = 2, ready = 3 };
std::string_view StatusWord(ServiceStatus s);

// An unbounded queue of empty messages, one receiver.
class RestartChannel {
 public:
  void Send();
  // Waits up to the time for a request; true when one came.
  bool Receive(std::chrono::milliseconds within);
  // Waits for a request without limit.
  void ReceiveForever();
  void Drain();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  uint64_t waiting_ = 0;
};

class Service {
 public:
  std::string Token();
  void SetToken(std::string token);

  ServiceStatus Status();
  void SetStatus(ServiceStatus s);

  // Keeps the child; a child stored before is let go (reaped when it ends,
  // never stopped).
  void SetChild(std::unique_ptr<osproc::Command> child);
  void DropChild() { SetChild(nullptr); }
  bool HasChild();
  pid_t ChildPid();
  // The exit text once the stored child has ended ("exit code: 1",
  // "signal: 9"); the child is cleared then. None while it runs.
  std::optional<std::string> ChildExited();

  void SetRestart(std::shared_ptr<RestartChannel> channel);
  void SendRestart();

  std::atomic<uint16_t> port{0};
  std::atomic<bool> stopping{false};

 private:
  std::mutex tokenMu_, statusMu_, childMu_, restartMu_;
  std::string token_;
  ServiceStatus status_ = ServiceStatus::starting;
  std::unique_ptr<osproc::Command> child_;
  std::shared_ptr<RestartChannel> restart_;
};

}  // namespace tulvo::shell
