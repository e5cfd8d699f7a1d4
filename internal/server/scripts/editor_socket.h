// A sandboxed script's one way out of its empty network: a Unix socket in
// a private folder of the backend, bound into the sandbox, whose every
// connection is relayed to the editor's own loopback port. The editor sees
// the script's requests as it sees any other, token and all.
#pragma once

#include <memory>
#include <string>

#include "internal/errs/error.h"

namespace tulvo::scripts {

// Where the folder appears inside the sandbox, and the socket in it.
inline constexpr const char* kEditorFolderInside = "/run/tulvo";
inline constexpr const char* kEditorSocketInside = "/run/tulvo/editor.sock";
// The most connections one script holds open at once; more wait in the
// socket's queue.
inline constexpr int kEditorConnections = 16;

class EditorSocket {
 public:
  // Listens on editor.sock in a new folder (mode 0700) of the temporary
  // folder and relays to the editor at url ("http://host:port").
  static errs::Result<std::unique_ptr<EditorSocket>> Open(const std::string& url);
  // Ends the relayed connections and removes the socket and its folder.
  ~EditorSocket();
  EditorSocket(const EditorSocket&) = delete;
  EditorSocket& operator=(const EditorSocket&) = delete;

  const std::string& Folder() const;

  struct State;

 private:
  explicit EditorSocket(std::unique_ptr<State> st);
  std::unique_ptr<State> st_;
};

}  // namespace tulvo::scripts
