// JSON output of `qfpack inspect`.
#include "builder/json.h"

namespace qf::builder {

// Builds a tree of JSON values and writes it out as JSON or, for a single scalar, as display text.
// Add, Set and operator[] switch a value to the container kind they need and return a reference to
// the child, so callers can fill it in place. Dump starts DumpTo at depth 0, which recurses
// through the children and appends to one shared string, with JsonQuote escaping keys and strings.
Json::Json(const std::vector<std::string>& list) : kind_(Kind::Array) {
  for (const auto& s : list) items_.emplace_back(s);
}

Json& Json::Add(Json v) {
  kind_ = Kind::Array;
  items_.push_back(std::move(v));
  // The reference holds only until the next Add, which may reallocate items_.
  return items_.back();
}

Json& Json::Set(const std::string& key, Json v) {
  kind_ = Kind::Object;
  // A linear search keeps keys unique; a replaced member stays at its old position.
  for (auto& m : members_)
    if (m.first == key) return m.second = std::move(v);
  members_.emplace_back(key, std::move(v));
  return members_.back().second;
}

Json& Json::operator[](const std::string& key) {
  // Even a lookup turns the value into an object and may add a null member, so read with Find
  // instead.
  kind_ = Kind::Object;
  for (auto& m : members_)
    if (m.first == key) return m.second;
  members_.emplace_back(key, Json());
  return members_.back().second;
}

const Json* Json::Find(const std::string& key) const {
  for (const auto& m : members_)
    if (m.first == key) return &m.second;
  return nullptr;
}

std::string Json::ScalarText() const {
  switch (kind_) {
    case Kind::Null:
      return "-";
    case Kind::Bool:
      return bool_ ? "yes" : "no";
    case Kind::Number:
      return number_;
    case Kind::String: {
      if (string_.empty()) return "\"\"";
      // Line breaks of long texts stay visible as \n.
      std::string s;
      for (char c : string_) {
        if (c == '\n')
          s += "\\n";
        else if (c == '\r')
          s += "\\r";
        else
          s += c;
      }
      return s;
    }
    default:
      return "";
  }
}

std::string JsonQuote(const std::string& s) {
  std::string out = "\"";
  // Unsigned, so that UTF-8 bytes from 0x80 up don't compare as negative below 0x20 and get
  // escaped.
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          static const char* hex = "0123456789abcdef";
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += char(c);
        }
    }
  }
  return out + "\"";
}

void Json::DumpTo(std::string& out, int indent, int depth) const {
  // With indent 2, depth 1 starts a line with two spaces; an indent of 0 or less keeps everything
  // on one line.
  auto newline = [&](int d) {
    if (indent <= 0) return;
    out += '\n';
    out.append(size_t(indent * d), ' ');
  };
  switch (kind_) {
    case Kind::Null:
      out += "null";
      break;
    case Kind::Bool:
      out += bool_ ? "true" : "false";
      break;
    case Kind::Number:
      out += number_;
      break;
    case Kind::String:
      out += JsonQuote(string_);
      break;
    case Kind::Array:
      if (items_.empty()) {
        out += "[]";
        break;
      }
      out += '[';
      for (size_t i = 0; i < items_.size(); ++i) {
        if (i) out += ',';
        newline(depth + 1);
        items_[i].DumpTo(out, indent, depth + 1);
      }
      // Back at the container's own depth, so the closing bracket lines up with the line that
      // opened it.
      newline(depth);
      out += ']';
      break;
    case Kind::Object:
      if (members_.empty()) {
        out += "{}";
        break;
      }
      out += '{';
      for (size_t i = 0; i < members_.size(); ++i) {
        if (i) out += ',';
        newline(depth + 1);
        out += JsonQuote(members_[i].first);
        out += indent > 0 ? ": " : ":";
        members_[i].second.DumpTo(out, indent, depth + 1);
      }
      newline(depth);
      out += '}';
      break;
  }
}

std::string Json::Dump(int indent) const {
  std::string out;
  DumpTo(out, indent, 0);
  return out;
}

}  // namespace qf::builder
