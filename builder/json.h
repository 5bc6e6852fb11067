// A small JSON value for `qfpack inspect --json`: objects keep their keys in
// insertion order, so the output reads like the text form.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qf::builder {

class Json {
 public:
  enum class Kind { Null, Bool, Number, String, Array, Object };

  Json() = default;
  Json(bool b) : kind_(Kind::Bool), bool_(b) {}
  Json(int v) : kind_(Kind::Number), number_(std::to_string(v)) {}
  Json(unsigned v) : kind_(Kind::Number), number_(std::to_string(v)) {}
  Json(long v) : kind_(Kind::Number), number_(std::to_string(v)) {}
  Json(unsigned long v) : kind_(Kind::Number), number_(std::to_string(v)) {}
  Json(long long v) : kind_(Kind::Number), number_(std::to_string(v)) {}
  Json(unsigned long long v) : kind_(Kind::Number), number_(std::to_string(v)) {}
  Json(const char* s) : kind_(Kind::String), string_(s) {}
  Json(std::string s) : kind_(Kind::String), string_(std::move(s)) {}
  Json(const std::vector<std::string>& list);

  static Json Array() {
    Json j;
    j.kind_ = Kind::Array;
    return j;
  }
  static Json Object() {
    Json j;
    j.kind_ = Kind::Object;
    return j;
  }

  Json& Add(Json v);                          // array element
  Json& Set(const std::string& key, Json v);  // object member (replaces an existing key)
  Json& operator[](const std::string& key);   // object member, created as null when missing

  Kind kind() const { return kind_; }
  bool IsScalar() const { return kind_ != Kind::Array && kind_ != Kind::Object; }
  const std::vector<Json>& items() const { return items_; }
  const std::vector<std::pair<std::string, Json>>& members() const { return members_; }
  // A member, or nullptr.
  const Json* Find(const std::string& key) const;
  // The text of a scalar as it is shown in text output (strings unquoted).
  std::string ScalarText() const;
  const std::string& str() const { return string_; }
  bool boolean() const { return bool_; }
  std::string Dump(int indent = 2) const;

 private:
  void DumpTo(std::string& out, int indent, int depth) const;
  Kind kind_ = Kind::Null;
  bool bool_ = false;
  std::string number_;
  std::string string_;
  std::vector<Json> items_;
  std::vector<std::pair<std::string, Json>> members_;
};

// JSON string literal of a UTF-8 text (quotes included).
std::string JsonQuote(const std::string& s);

}  // namespace qf::builder
