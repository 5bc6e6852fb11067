// Errors of the package builder. Everything the builder refuses is reported
// as one ProjectError that names where the offending value came from: the
// project file, its line and the key ("project.toml:12: key 'files.dest':
// unknown destination kind 'foo'"). Values set through the C++ API carry no
// file or line; their message then starts with the key alone.
#pragma once
#include <map>
#include <stdexcept>
#include <string>

namespace qf::builder {

// Where a value of the project came from.
struct Origin {
  std::string file;  // project file as named to LoadProject; empty for API values
  int line = 0;      // 1-based line in that file; 0 = unknown
  std::string key;   // dotted key, for example "files.dest"
  // Lines of the keys inside the table this origin names ("dest", "run.when"),
  // so that a value found wrong later is reported at its own line.
  std::map<std::string, int> keyLines;

  // The same place, another key (a field inside the table this origin names).
  Origin At(const std::string& sub) const {
    if (sub.empty()) return *this;
    Origin o;
    o.file = file;
    o.line = line;
    o.key = key.empty() ? sub : key + "." + sub;
    auto it = keyLines.find(sub);
    if (it != keyLines.end()) o.line = it->second;
    std::string prefix = sub + ".";
    for (const auto& [k, l] : keyLines)
      if (k.compare(0, prefix.size(), prefix) == 0) o.keyLines[k.substr(prefix.size())] = l;
    return o;
  }
};

// Formats "file:line: key 'k': message", leaving out the parts that are unknown.
std::string FormatProjectError(const Origin& where, const std::string& message);

// A refusal of the project: bad value, missing file, something the runtime
// would not accept. The what() text is the complete one-line message.
class ProjectError : public std::runtime_error {
 public:
  ProjectError(const Origin& where, const std::string& message)
      : std::runtime_error(FormatProjectError(where, message)), origin_(where), reason_(message) {}
  const Origin& origin() const { return origin_; }
  const std::string& reason() const { return reason_; }

 private:
  Origin origin_;
  std::string reason_;
};

// A failure that is not the project's fault: an output file that cannot be
// written, a runtime image that cannot be read, a damaged package to inspect.
class BuildError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace qf::builder
