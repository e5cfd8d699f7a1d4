#include "internal/server/exchange/fcpxml_reader.h"

namespace tulvo::exchange {

// Becomes interchange::readFCPXML once that reader is in.
errs::Result<interchange::Xtimeline> ReadFCPXML(std::string_view) {
  return errs::Error(errs::Kind::invalid, "the FCPXML reader is not built here yet");
}

}  // namespace tulvo::exchange
