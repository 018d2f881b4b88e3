#pragma once
// Minimal JSON reader for the test-vector runner (objects, arrays, strings, numbers,
// literals). Depth-limited; throws std::runtime_error on malformed input.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace wycheproof {

class Json {
public:
  enum class Kind { Null, Bool, Number, String, Array, Object };

  static Json parse(const std::string& text);

  Kind kind() const { return kind_; }
  bool isNull() const { return kind_ == Kind::Null; }
  bool has(const std::string& key) const;
  // Member access; a missing key or a non-object throws.
  const Json& operator[](const std::string& key) const;
  const Json& operator[](size_t index) const;
  size_t size() const;
  const std::vector<Json>& items() const;
  const std::map<std::string, Json>& members() const;

  const std::string& str() const;
  double num() const;
  int64_t integer() const;
  bool boolean() const;
  // Optional string member: the fallback when the key is absent.
  std::string strOr(const std::string& key, const std::string& fallback) const;

private:
  Kind kind_ = Kind::Null;
  bool bool_ = false;
  double number_ = 0;
  std::string string_;
  std::vector<Json> array_;
  std::map<std::string, Json> object_;

  friend class JsonParser;
};

std::vector<uint8_t> unhex(const std::string& hex);
std::string hex(const uint8_t* data, size_t len);
inline std::string hex(const std::vector<uint8_t>& v) { return hex(v.data(), v.size()); }

}  // namespace wycheproof
