// One page of a list the agent reads in pages.
#pragma once

#include <algorithm>
#include <cstdint>

#include <nlohmann/json.hpp>

namespace tulvo::tools {

// The page asked for: a number cut to a whole one; none, not a number or
// below 2 is page 1.
inline int64_t PageAsked(const nlohmann::json& args) {
  auto it = args.find("page");
  if (it == args.end() || !it->is_number()) return 1;
  const double page = it->get<double>();
  // Far past any list: kept small enough to multiply by a page size.
  return page < 2 ? 1 : int64_t(std::min(page, 1e12));
}

// Where page p of size n lies in a list of count items, and how many pages
// there are; a page past the end is empty.
struct Page {
  int64_t from, to, pages;
};
inline Page PageOf(int64_t count, int64_t page, int64_t size) {
  const int64_t from = std::min((page - 1) * size, count);
  return {from, std::min(from + size, count), std::max<int64_t>(1, (count + size - 1) / size)};
}

// Writes items' page p of size n, "page" and "pages" into out under key; a
// page past the end is an empty list.
inline void PutPage(nlohmann::json& out, const char* key, const nlohmann::json& items, int64_t page,
                    int64_t size) {
  const Page p = PageOf(int64_t(items.size()), page, size);
  nlohmann::json list = nlohmann::json::array();
  for (int64_t i = p.from; i < p.to; ++i) list.push_back(items[i]);
  out[key] = std::move(list);
  out["page"] = page;
  out["pages"] = p.pages;
}

}  // namespace tulvo::tools
