// The command line: every flag with its default and usage line, written
// with one dash or two, its value after a blank or an equals sign.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tulvo::backend {

struct Flag {
  std::string name;
  std::string value;  // the default until parsed
  std::string help;
  bool whole = false;  // the value must be a whole number
};

class Flags {
 public:
  Flags();
  // Reads the arguments after the program name. Returns nothing when
  // serving may go on, else the exit code after printing the usage (0 for
  // -h, 2 for a bad flag).
  std::optional<int> Parse(const std::vector<std::string>& args);
  const std::string& operator[](const std::string& name) const;
  bool Given(const std::string& name) const { return given_.count(name) > 0; }
  std::string Usage() const;

 private:
  Flag* find(const std::string& name);
  std::vector<Flag> flags_;
  std::map<std::string, bool> given_;
};

}  // namespace tulvo::backend
