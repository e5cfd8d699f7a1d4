// A reader of multipart/form-data bodies, part by part, from any source of
// bytes: the parts' heads are parsed, their bodies handed on in pieces as
// they come, so a part need never be held whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "internal/errs/error.h"

namespace tulvo::server {

struct Request;

// The boundary of a Content-Type that is multipart and names one; an
// invalid error otherwise.
errs::Result<std::string> MultipartBoundary(std::string_view contentType);

class MultipartReader {
 public:
  // Fills up to n bytes of buf: how many; 0 at the end of the body.
  using Source = std::function<errs::Result<std::size_t>(char* buf, std::size_t n)>;

  // The most of one part's body, and of one part's head.
  static constexpr std::uint64_t kPartCap = std::uint64_t{64} << 30;
  static constexpr std::size_t kHeadCap = 16 << 10;

  MultipartReader(std::string boundary, Source source, std::uint64_t partCap = kPartCap);

  struct Part {
    std::string name;      // the form field's name
    std::string filename;  // the sender's file name, as sent; empty when none
    std::string type;      // Content-Type, when given
  };

  // The next part's head, the rest of the part before it skipped; none
  // after the closing boundary. An error for a broken body, a head over
  // kHeadCap, or a body that ends before its closing boundary.
  errs::Result<std::optional<Part>> Next();
  // Up to n bytes of the current part's body; 0 at its end. An error for a
  // broken body or one past the part cap.
  errs::Result<std::size_t> Read(char* buf, std::size_t n);

 private:
  errs::Status fill(std::size_t want);
  std::optional<std::size_t> findDelimiter() const;

  std::string delimiter_;  // CRLF, "--" and the boundary
  Source source_;
  std::uint64_t partCap_;
  std::string buf_;  // bytes read and not yet taken, from pos_
  std::size_t pos_ = 0;
  bool eof_ = false;
  bool started_ = false;  // the first delimiter was found
  bool inPart_ = false;
  bool done_ = false;  // the closing boundary was read
  std::uint64_t partBytes_ = 0;
};

// The request's body as a source for the reader: as the listener reads it,
// or from memory when it was read already (an empty one).
MultipartReader::Source BodySource(Request& req);

}  // namespace tulvo::server
