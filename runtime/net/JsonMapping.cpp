#include "platform/net/JsonMapping.h"

#include <nlohmann/json.hpp>

#include <vector>

namespace {

using Json = nlohmann::json;

// Streams the document and keeps only the top-level string members that a field names, so
// neither a tree nor recursion is built, and deep nesting is stopped as soon as it appears.
class FieldCollector final : public nlohmann::json_sax<Json> {
 public:
  FieldCollector(std::span<const JsonStringField> fields, int maxDepth)
      : fields_(fields), values_(fields.size()), maxDepth_(maxDepth) {}

  bool null() override { return Value(nullptr); }
  bool boolean(bool) override { return Value(nullptr); }
  bool number_integer(number_integer_t) override { return Value(nullptr); }
  bool number_unsigned(number_unsigned_t) override { return Value(nullptr); }
  bool number_float(number_float_t, const string_t&) override { return Value(nullptr); }
  bool string(string_t& s) override { return Value(&s); }
  bool binary(binary_t&) override { return Value(nullptr); }

  bool start_object(std::size_t) override { return Open(true); }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(false); }
  bool end_array() override { return Close(); }

  bool key(string_t& k) override {
    if (depth_ == 1) {
      key_ = std::move(k);
      haveKey_ = true;
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    return Stop(std::string("not valid JSON: ") + ex.what());
  }

  std::vector<std::string>& Values() { return values_; }
  const std::string& Error() const { return error_; }

 private:
  bool Stop(std::string why) {
    if (error_.empty()) error_ = std::move(why);
    return false;
  }

  // A member's value at depth 1 lands in every field that names its key; any value that is
  // not a string empties them.
  void Assign(std::string* s) {
    if (!haveKey_) return;
    haveKey_ = false;
    for (size_t i = 0; i < fields_.size(); ++i) {
      if (fields_[i].key != key_) continue;
      if (s)
        values_[i] = *s;
      else
        values_[i].clear();
    }
  }

  bool Value(std::string* s) {
    if (depth_ == 0) return Stop("not a JSON object");
    if (depth_ == 1) Assign(s);
    return true;
  }

  bool Open(bool object) {
    if (depth_ == 0 && !object) return Stop("not a JSON object");
    if (depth_ == 1) Assign(nullptr);
    if (++depth_ > maxDepth_) return Stop("nested deeper than " + std::to_string(maxDepth_) + " levels");
    return true;
  }

  bool Close() {
    --depth_;
    return true;
  }

  std::span<const JsonStringField> fields_;
  std::vector<std::string> values_;
  int maxDepth_;
  int depth_ = 0;
  std::string key_;
  bool haveKey_ = false;
  std::string error_;
};

}  // namespace

bool MapJson(std::string_view text, std::span<const JsonStringField> fields, const JsonMapLimits& limits,
             std::string* error) {
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  if (text.size() > limits.maxBytes)
    return fail("text of " + std::to_string(text.size()) + " bytes is over the limit of " +
                std::to_string(limits.maxBytes));
  if (text.empty()) return fail("empty text");
  // The parser takes a NUL byte for the end of the text; JSON allows none anywhere.
  if (text.find('\0') != std::string_view::npos) return fail("not valid JSON: a NUL byte");
  FieldCollector collector(fields, limits.maxDepth);
  // Strict: nothing but whitespace may follow the object.
  const bool ok =
      Json::sax_parse(text.data(), text.data() + text.size(), &collector, nlohmann::json::input_format_t::json,
                      /*strict=*/true, /*ignore_comments=*/false);
  if (!ok) return fail(collector.Error().empty() ? "not valid JSON" : collector.Error());
  std::vector<std::string>& values = collector.Values();
  for (size_t i = 0; i < fields.size(); ++i)
    if (fields[i].target) *fields[i].target = std::move(values[i]);
  if (error) error->clear();
  return true;
}
