// The inside of a project's import queue, shared by its files: the list,
// the subscribers, the worker and the journal's lock.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "internal/server/projects/import_one.h"
#include "internal/server/projects/imports.h"
#include "internal/server/projects/prepare.h"

namespace tulvo::projects {

struct Imports::impl {
  impl(Imports& queue, server::Server server) : q(queue), s(server) {}

  Imports& q;
  server::Server s;
  // Guarded by q.Mu.
  std::vector<std::shared_ptr<Import>> list;
  ImportFeed subs;
  std::optional<std::stop_source> cancel;  // the running import's
  std::set<std::string> hung;              // folders whose drive did not answer
  std::chrono::nanoseconds readWait{std::chrono::seconds(20)};
  int missing = 0;  // failed entries made, for their ids

  std::mutex saving;  // one journal write at a time
  std::mutex sendersMu;
  std::vector<std::jthread> senders;  // remade imports on their way to the line
  std::jthread worker;
  std::unique_ptr<prepare> prep;  // made before the worker, which wakes it

  // Caller holds q.Mu.
  std::string newID(const std::shared_ptr<engine::Engine>& e, const std::string& path);
  std::shared_ptr<Import> failed(const std::string& path, const std::string& why,
                                 std::string sentence);
  bool waiting(const Import& imp) const;

  // Applies the change under q.Mu, then announces it.
  void set(const std::shared_ptr<Import>& imp, const std::function<void(Import&)>& change);

  void work(std::stop_token stop);
  void one(const std::shared_ptr<Import>& imp, std::stop_token stop);
  // Removes the file a refused import's upload wrote; called without q.Mu.
  void dropRefused(const std::shared_ptr<Import>& imp);
};

}  // namespace tulvo::projects
