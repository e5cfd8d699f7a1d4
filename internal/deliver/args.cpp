/*
 * Edits a flat argument list by searching for a flag's text and treating the next element as its
 * value. A value that equals the flag's text matches too.
 */
#include "internal/deliver/args.h"

#include <algorithm>

namespace tulvo::deliver {

std::string ArgAfter(const Args& args, std::string_view flag) {
  auto at = std::find(args.begin(), args.end(), flag);
  return at == args.end() || at + 1 == args.end() ? std::string() : *(at + 1);
}

bool HasArg(const Args& args, std::string_view flag) {
  return std::find(args.begin(), args.end(), flag) != args.end();
}

void SetArg(Args& args, std::string_view flag, std::string value) {
  auto at = std::find(args.begin(), args.end(), flag);
  if (at == args.end()) {
    args.emplace_back(flag);
    args.push_back(std::move(value));
  } else if (at + 1 == args.end()) {
    args.push_back(std::move(value));
  } else {
    *(at + 1) = std::move(value);
  }
}

void DropArg(Args& args, std::string_view flag) {
  // Searches afresh from the start each time, since erase invalidates the iterators from the cut
  // onwards.
  for (auto at = std::find(args.begin(), args.end(), flag); at != args.end();
       at = std::find(args.begin(), args.end(), flag))
    args.erase(at, std::min(at + 2, args.end()));
}

}  // namespace tulvo::deliver
