#pragma once
// The service layer's JSON reader, and the number texts the game writes.
//   JsonValue          one decoded value: null, bool, number (double), string, array, object
//                      (members kept in order of appearance, one per name)
//   JsonDecoder        DecodeText(text) -> JsonValue; errorMessage names the fault and its line
//   EncodeText(value)  a value back to compact JSON, members in order
//   FormatFloat7(f)    a float as the game's texts show it: 7 significant digits, "." point
// Numbers are read and written in the invariant culture, whatever the process locale. A number
// too large for a double reads as an infinity, one too small as zero.
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ml {

class JsonValue {
 public:
  enum class Type { Null, Bool, Number, String, Array, Object };
  using Array = std::vector<JsonValue>;
  using Member = std::pair<std::string, JsonValue>;
  using Object = std::vector<Member>;

  /// Null.
  JsonValue() = default;
  JsonValue(std::nullptr_t) {}
  JsonValue(bool value) : data_(value) {}
  JsonValue(double value) : data_(value) {}
  JsonValue(int value) : data_(static_cast<double>(value)) {}
  JsonValue(std::string value) : data_(std::move(value)) {}
  JsonValue(std::string_view value) : data_(std::string(value)) {}
  JsonValue(const char* value) : data_(std::string(value)) {}
  JsonValue(Array value) : data_(std::move(value)) {}
  JsonValue(Object value) : data_(std::move(value)) {}

  /// Which of the six kinds this value is.
  Type type() const { return static_cast<Type>(data_.index()); }
  bool IsNull() const { return type() == Type::Null; }
  bool IsBool() const { return type() == Type::Bool; }
  bool IsNumber() const { return type() == Type::Number; }
  bool IsString() const { return type() == Type::String; }
  bool IsArray() const { return type() == Type::Array; }
  bool IsObject() const { return type() == Type::Object; }

  /// The bool, or `def` for any other kind.
  bool AsBool(bool def = false) const;
  /// The number, or `def` for any other kind.
  double AsDouble(double def = 0) const;
  /// The number as a float (nearest), or `def` for any other kind.
  float AsFloat(float def = 0) const;
  /// The number truncated toward zero and clamped to the int range (NaN gives `def`), or
  /// `def` for any other kind.
  int AsInt(int def = 0) const;
  /// The string, or an empty one for any other kind. Valid while this value lives unchanged.
  const std::string& AsString() const;
  /// The elements, or an empty list for any other kind.
  const Array& AsArray() const;
  /// The members in order of appearance, or an empty list for any other kind.
  const Object& AsObject() const;

  /// The member called `name`, nullptr when absent or when this is not an object.
  /// Valid while this value lives unchanged.
  const JsonValue* Find(std::string_view name) const;
  /// Elements of an array or members of an object; 0 for other kinds.
  size_t size() const;
  /// Element `i` of an array; a null value when out of range or not an array.
  const JsonValue& operator[](size_t i) const;
  /// The member called `name`; a null value when absent.
  const JsonValue& operator[](std::string_view name) const;

  /// Adds a member to an object (a null value becomes an empty object first); a member of
  /// the same name is replaced in place. Returns the stored value.
  JsonValue& Set(std::string_view name, JsonValue value);
  /// Appends to an array (a null value becomes an empty array first).
  JsonValue& Push(JsonValue value);

  /// Same kind and equal contents (members compared in order).
  friend bool operator==(const JsonValue&, const JsonValue&) = default;

 private:
  std::variant<std::monostate, bool, double, std::string, Array, Object> data_;
};

class JsonDecoder {
 public:
  /// Nesting deeper than this is refused as "Unable to parse value" instead of overflowing
  /// the stack.
  static constexpr int kMaxDepth = 256;

  /// Decodes one JSON text. On success `errorMessage` is ""; on a syntax error it is
  /// "Error: '<message>' at line <n>" (lines from 1) and the result is null.
  JsonValue DecodeText(std::string_view text);

  /// "" after a successful DecodeText, else the fault of the last one.
  std::string errorMessage;
  /// Rounds every number to float precision (still returned as a double).
  bool parseNumbersAsFloat = false;

 private:
  class Lexer;
  struct Parser;
};

/// Compact JSON (no spaces), members in order. Whole numbers up to 2^53 are written without
/// a fraction; others in the shortest form that reads back the same; an infinity as 1e999 or
/// -1e999, which read back as one; NaN, which JSON cannot hold, as null.
std::string EncodeText(const JsonValue& value);

/// A float as the game's texts show it: at most 7 significant digits, "." as the point, no
/// exponent for -5 < exponent < 7 (12.5 -> "12.5", 0.1f -> "0.1", 1234567 -> "1234567"),
/// otherwise "1.234568E+07" / "1E-05". -0 gives "0"; "NaN", "Infinity", "-Infinity".
std::string FormatFloat7(float value);

}  // namespace ml
