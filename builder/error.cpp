// The one-line form of a project error.
#include "builder/error.h"

namespace qf::builder {

// The line number is written only after a file name, so an origin with a line but no file starts
// with the key or the message.
std::string FormatProjectError(const Origin& where, const std::string& message) {
  std::string s;
  if (!where.file.empty()) {
    s.append(where.file);
    if (where.line > 0) {
      s.push_back(':');
      s.append(std::to_string(where.line));
    }
    s.append(": ");
  }
  if (!where.key.empty()) {
    s.append("key '");
    s.append(where.key);
    s.append("': ");
  }
  s.append(message);
  return s;
}

}  // namespace qf::builder
