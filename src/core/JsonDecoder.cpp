/*
 * Converts JSON text to a tree of JsonValue and back, and formats floats with seven significant
 * digits. DecodeText drives a recursive Parser, which pulls one token at a time from a Lexer and
 * moves decoded strings out of it into the tree. The first fault stops the parse, and its message
 * and line end up in errorMessage. The accessors do not throw on a wrong kind or a missing entry
 * but give a default, while Set and Push turn a null into a container. EncodeText walks the tree
 * and appends to a single string.
 */
#include "core/JsonDecoder.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <system_error>
#include <unordered_map>

#include "platform/analytics.h"

namespace ml {

// ---------------------------------------------------------------------------------------------
// JsonValue

namespace {

// One shared null that outlives its callers, so the index operators can return a reference even
// for a missing entry and lookups can be chained.
const JsonValue& NullValue() {
  static const JsonValue null;
  return null;
}

}  // namespace

// Kinds are not converted: a number 1 or a string "true" gives the default. The other As methods
// follow the same rule.
bool JsonValue::AsBool(bool def) const {
  const bool* b = std::get_if<bool>(&data_);
  return b ? *b : def;
}

double JsonValue::AsDouble(double def) const {
  const double* d = std::get_if<double>(&data_);
  return d ? *d : def;
}

float JsonValue::AsFloat(float def) const {
  const double* d = std::get_if<double>(&data_);
  return d ? static_cast<float>(*d) : def;
}

// Drops the fraction towards zero, so 2.9 gives 2 and -2.9 gives -2. Values beyond the range stop
// at its ends: 3e9 gives 2147483647, and so does an infinity.
int JsonValue::AsInt(int def) const {
  const double* d = std::get_if<double>(&data_);
  // NaN fails both range comparisons below and would reach the undefined conversion, so it is
  // turned away here.
  if (!d || std::isnan(*d)) return def;
  // Clamped first: converting an out-of-range double to int is undefined.
  if (*d >= static_cast<double>(std::numeric_limits<int>::max())) {
    return std::numeric_limits<int>::max();
  }
  if (*d <= static_cast<double>(std::numeric_limits<int>::min())) {
    return std::numeric_limits<int>::min();
  }
  return static_cast<int>(*d);
}

// For another kind the reference is to a static empty string; otherwise it points into this value
// and lasts no longer than the value's own string.
const std::string& JsonValue::AsString() const {
  static const std::string empty;
  const std::string* s = std::get_if<std::string>(&data_);
  return s ? *s : empty;
}

const JsonValue::Array& JsonValue::AsArray() const {
  static const Array empty;
  const Array* a = std::get_if<Array>(&data_);
  return a ? *a : empty;
}

const JsonValue::Object& JsonValue::AsObject() const {
  static const Object empty;
  const Object* o = std::get_if<Object>(&data_);
  return o ? *o : empty;
}

// Returns null both for a missing name and for a value that is no object. A member that holds JSON
// null still gives a pointer, which is how a caller can tell it from a missing one; operator[]
// gives a null value for both.
const JsonValue* JsonValue::Find(std::string_view name) const {
  const Object* o = std::get_if<Object>(&data_);
  if (!o) return nullptr;
  for (const Member& m : *o) {
    if (m.first == name) return &m.second;
  }
  return nullptr;
}

// Counts the elements of an array or the members of an object; other kinds give 0, strings
// included.
size_t JsonValue::size() const {
  if (const Array* a = std::get_if<Array>(&data_)) return a->size();
  if (const Object* o = std::get_if<Object>(&data_)) return o->size();
  return 0;
}

const JsonValue& JsonValue::operator[](size_t i) const {
  const Array* a = std::get_if<Array>(&data_);
  return a && i < a->size() ? (*a)[i] : NullValue();
}

const JsonValue& JsonValue::operator[](std::string_view name) const {
  const JsonValue* v = Find(name);
  return v ? *v : NullValue();
}

// A null becomes an empty object first. Any other kind that is not an object makes std::get throw
// std::bad_variant_access. The result refers to the stored value, so calling Set on it builds a
// nested object.
JsonValue& JsonValue::Set(std::string_view name, JsonValue value) {
  if (IsNull()) data_ = Object{};
  Object& o = std::get<Object>(data_);
  for (Member& m : o) {
    // An existing name keeps its place, so the order of members stays that of their first
    // insertion.
    if (m.first == name) return m.second = std::move(value);
  }
  return o.emplace_back(std::string(name), std::move(value)).second;
}

// Works like Set for arrays: null turns into an array, and another kind throws.
JsonValue& JsonValue::Push(JsonValue value) {
  if (IsNull()) data_ = Array{};
  return std::get<Array>(data_).emplace_back(std::move(value));
}

// ---------------------------------------------------------------------------------------------
// Lexer

namespace {

enum class Token {
  CurlyOpen,
  CurlyClose,
  SquareOpen,
  SquareClose,
  Colon,
  Comma,
  String,
  Number,
  True,
  False,
  Null,
  End,
  Bad,  // no JSON token starts here, or a string or number is malformed
};

// Compares directly because std::isdigit is undefined for a negative char, which bytes above 0x7F
// are where char is signed.
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Returns -1 for a character that is no hex digit; ReadHex4 relies on the negative value.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Splits the code point into groups of six bits behind a lead byte. U+20AC takes the three-byte
// branch and gives E2 82 AC. Lone surrogates do not get here, since LexString replaces them first.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

constexpr uint32_t kReplacementChar = 0xFFFD;

}  // namespace

// Reads tokens from left to right without copying the text, which therefore has to outlive the
// lexer. p_ is the offset of the next unread byte. After Bad it may stand in the middle of a
// token, so reading should not go on from there.
class JsonDecoder::Lexer {
 public:
  explicit Lexer(std::string_view text) : s_(text) {}

  /// Reads the next token. A String leaves its decoded text in text(), a Number its value in
  /// number().
  Token Next() {
    SkipWhitespace();
    // Taken after the whitespace, so an error names the line where the token stands and not the
    // one where the previous token ended.
    tokenLine_ = line_;
    // p_ stays put at the end, so further calls keep returning End.
    if (p_ >= s_.size()) return Token::End;
    const char c = s_[p_];
    switch (c) {
      case '{':
        ++p_;
        return Token::CurlyOpen;
      case '}':
        ++p_;
        return Token::CurlyClose;
      case '[':
        ++p_;
        return Token::SquareOpen;
      case ']':
        ++p_;
        return Token::SquareClose;
      case ':':
        ++p_;
        return Token::Colon;
      case ',':
        ++p_;
        return Token::Comma;
      case '"':
        return LexString();
      case 't':
        return Word("true", Token::True);
      case 'f':
        return Word("false", Token::False);
      case 'n':
        return Word("null", Token::Null);
      default:
        if (c == '-' || IsDigit(c)) return LexNumber();
        return Token::Bad;
    }
  }

  /// Line of the last token read, from 1.
  int line() const { return tokenLine_; }
  // Not const, so the parser can move the string out. The next string token overwrites it.
  std::string& text() { return text_; }
  double number() const { return number_; }

 private:
  void SkipWhitespace() {
    while (p_ < s_.size()) {
      const char c = s_[p_];
      // Line breaks are counted nowhere else, which is enough because a raw one inside a string is
      // refused. A CR LF pair counts once, through its LF.
      if (c == '\n') {
        ++line_;
      } else if (c != ' ' && c != '\t' && c != '\r') {
        return;
      }
      ++p_;
    }
  }

  Token Word(std::string_view word, Token token) {
    // substr stops at the end of the text, so a cut-off "tru" just compares unequal. Letters after
    // the word are not checked here: "trueabc" gives True, and the next token is Bad.
    if (s_.substr(p_, word.size()) != word) return Token::Bad;
    p_ += word.size();
    return token;
  }

  // Moves p_ on success only. "00e9" gives 0xE9.
  bool ReadHex4(uint32_t& out) {
    if (p_ + 4 > s_.size()) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
      const int h = HexValue(s_[p_ + i]);
      if (h < 0) return false;
      out = out << 4 | static_cast<uint32_t>(h);
    }
    p_ += 4;
    return true;
  }

  // Copies plain bytes and decodes escapes into text_. Bytes from 0x80 up pass through as they
  // are, with no check that they form valid UTF-8.
  Token LexString() {
    ++p_;  // opening quote
    text_.clear();
    while (p_ < s_.size()) {
      const char c = s_[p_++];
      if (c == '"') return Token::String;
      // Without the cast, the bytes of a multi-byte character would be negative where char is
      // signed and would be refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) return Token::Bad;  // raw control character
      if (c != '\\') {
        text_.push_back(c);
        continue;
      }
      if (p_ >= s_.size()) return Token::Bad;
      switch (s_[p_++]) {
        case '"':
          text_.push_back('"');
          break;
        case '\\':
          text_.push_back('\\');
          break;
        case '/':
          text_.push_back('/');
          break;
        case 'b':
          text_.push_back('\b');
          break;
        case 'f':
          text_.push_back('\f');
          break;
        case 'n':
          text_.push_back('\n');
          break;
        case 'r':
          text_.push_back('\r');
          break;
        case 't':
          text_.push_back('\t');
          break;
        case 'u': {
          uint32_t cp = 0;
          if (!ReadHex4(cp)) return Token::Bad;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            // A high surrogate counts only with a low one right after it; alone it is
            // replaced, and whatever follows is read on its own.
            uint32_t low = 0;
            const size_t save = p_;
            if (s_.substr(p_, 2) == "\\u" && (p_ += 2, ReadHex4(low)) && low >= 0xDC00 &&
                low <= 0xDFFF) {
              // Each half carries ten bits. D83D followed by DE00 gives 0x10000 + 0xF400 + 0x200 =
              // 0x1F600.
              cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            } else {
              // The attempt may have moved p_ past a valid escape that is no low surrogate. Going
              // back keeps it: D83D followed by 0041 gives the replacement character and then "A".
              p_ = save;
              cp = kReplacementChar;
            }
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            cp = kReplacementChar;
          }
          AppendUtf8(text_, cp);
          break;
        }
        default:
          return Token::Bad;
      }
    }
    return Token::Bad;  // no closing quote
  }

  // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
  Token LexNumber() {
    const size_t start = p_;
    if (s_[p_] == '-') ++p_;
    const size_t intStart = p_;
    if (p_ < s_.size() && s_[p_] == '0') {
      ++p_;
    } else if (p_ < s_.size() && IsDigit(s_[p_])) {
      while (p_ < s_.size() && IsDigit(s_[p_])) ++p_;
    } else {
      return Token::Bad;
    }
    // The bounds of the integer and fraction digits are kept for the out-of-range case below;
    // from_chars reads the whole text itself.
    const size_t intEnd = p_;
    size_t fracStart = p_, fracEnd = p_;
    if (p_ < s_.size() && s_[p_] == '.') {
      fracStart = ++p_;
      while (p_ < s_.size() && IsDigit(s_[p_])) ++p_;
      fracEnd = p_;
      // A point needs a digit after it, so "1." is refused.
      if (fracStart == fracEnd) return Token::Bad;
    }
    long exponent = 0;
    if (p_ < s_.size() && (s_[p_] == 'e' || s_[p_] == 'E')) {
      ++p_;
      bool negative = false;
      if (p_ < s_.size() && (s_[p_] == '+' || s_[p_] == '-')) negative = s_[p_++] == '-';
      const size_t expStart = p_;
      while (p_ < s_.size() && IsDigit(s_[p_])) {
        // Stops growing at six digits, so a very long exponent cannot overflow. The digits are
        // still consumed, and the value serves only to choose between zero and infinity.
        if (exponent < 100000) exponent = exponent * 10 + (s_[p_] - '0');
        ++p_;
      }
      if (expStart == p_) return Token::Bad;
      if (negative) exponent = -exponent;
    }
    // Digits glued to the number ("01", "1.5.2" reach here as "0" then "1" ...) are left for
    // the next token, which the parser then refuses.
    const auto [end, ec] = std::from_chars(s_.data() + start, s_.data() + p_, number_);
    if (ec == std::errc::result_out_of_range) {
      // Too small to represent reads as zero, too large as an infinity: valid JSON, and the
      // reader of the value applies its own range to it.
      const std::string_view intDigits = s_.substr(intStart, intEnd - intStart);
      // Power of ten of the first non-zero digit. "123e400" gives 2 + 400, so infinity;
      // "0.001e-400" gives -3 - 400, so zero. Out-of-range values lie hundreds of powers from 1,
      // so the sign of the sum decides.
      long magnitude;
      if (intDigits != "0") {
        magnitude = static_cast<long>(intDigits.size()) - 1;
      } else {
        size_t zeros = 0;
        while (fracStart + zeros < fracEnd && s_[fracStart + zeros] == '0') ++zeros;
        magnitude = -static_cast<long>(zeros) - 1;
      }
      const double size = magnitude + exponent >= 0 ? HUGE_VAL : 0.0;
      // from_chars leaves number_ unchanged when the value is out of range, so without this the
      // value of an earlier number would remain.
      number_ = s_[start] == '-' ? -size : size;
    } else if (ec != std::errc() || end != s_.data() + p_) {
      return Token::Bad;
    }
    return Token::Number;
  }

  std::string_view s_;
  size_t p_ = 0;
  int line_ = 1;
  int tokenLine_ = 1;
  std::string text_;
  double number_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Parser

namespace {

constexpr std::string_view kUnableToParse = "Unable to parse value";
constexpr std::string_view kInvalidToken = "Invalid token";
constexpr std::string_view kExpectedColon = "Invalid token; expected ':'";

// Objects longer than this look member names up in a hash index, so a hostile text with
// thousands of members is not quadratic.
constexpr size_t kLinearMembers = 16;

}  // namespace

// Recursive descent with one token of lookahead. Each parse method starts with tok on the first
// token of its value and, on success, leaves it on the token after. A false result means Fail has
// recorded the fault, and callers return at once so that the first fault stands.
struct JsonDecoder::Parser {
  explicit Parser(std::string_view text, bool numbersAsFloat)
      : lex(text), asFloat(numbersAsFloat) {}

  Lexer lex;
  bool asFloat = false;
  Token tok = Token::End;
  std::string_view error;
  int errorLine = 0;

  void Advance() { tok = lex.Next(); }

  // The message is kept as a view, so it has to be text that outlives the parser, like the
  // constants above. The line is that of the current token.
  bool Fail(std::string_view message) {
    error = message;
    errorLine = lex.line();
    return false;
  }

  // Reads the value that starts at the current token and moves past it.
  bool ParseValue(JsonValue& out, int depth) {
    switch (tok) {
      case Token::String:
        // Has to happen before Advance, which may lex another string into the same buffer.
        out = JsonValue(std::move(lex.text()));
        break;
      case Token::Number:
        // Rounds to float precision but still stores a double: 0.1 becomes about
        // 0.100000001490116.
        out = JsonValue(asFloat ? static_cast<double>(static_cast<float>(lex.number()))
                                : lex.number());
        break;
      case Token::True:
        out = JsonValue(true);
        break;
      case Token::False:
        out = JsonValue(false);
        break;
      case Token::Null:
        out = JsonValue();
        break;
      case Token::CurlyOpen:
        // Bounds the recursion, and with it the stack. The outermost value has depth 0, so
        // kMaxDepth containers may be nested inside each other.
        if (depth >= kMaxDepth) return Fail(kUnableToParse);
        return ParseObject(out, depth + 1);
      case Token::SquareOpen:
        if (depth >= kMaxDepth) return Fail(kUnableToParse);
        return ParseArray(out, depth + 1);
      default:
        return Fail(kUnableToParse);
    }
    Advance();
    return true;
  }

  bool ParseObject(JsonValue& out, int depth) {
    JsonValue::Object members;
    std::unordered_map<std::string, size_t> index;
    Advance();  // '{'
    if (tok == Token::CurlyClose) {
      Advance();
      out = JsonValue(std::move(members));
      return true;
    }
    for (;;) {
      // Also refuses a trailing comma, since '}' is no string.
      if (tok != Token::String) return Fail(kInvalidToken);
      // Moved out now because parsing the value reuses the lexer's text buffer.
      std::string name = std::move(lex.text());
      Advance();
      if (tok != Token::Colon) return Fail(kExpectedColon);
      Advance();
      JsonValue value;
      if (!ParseValue(value, depth)) return false;

      // A repeated name keeps its first place and takes the later value, as a map would.
      size_t at = members.size();
      if (members.size() < kLinearMembers) {
        // In {"a":1,"b":2,"a":3} the third member finds index 0, and the result is a = 3, b = 2.
        for (size_t i = 0; i < members.size(); ++i) {
          if (members[i].first == name) at = i;
        }
      } else {
        // Built once, when a name arrives with 16 members already stored. From then on the emplace
        // below keeps it complete, so an empty index can only mean that it is not built yet.
        if (index.empty()) {
          for (size_t i = 0; i < members.size(); ++i) index.emplace(members[i].first, i);
        }
        // The index takes a copy of the name, which leaves the original to be moved into the
        // member list.
        auto [it, added] = index.emplace(name, members.size());
        if (!added) at = it->second;
      }
      if (at < members.size()) {
        members[at].second = std::move(value);
      } else {
        members.emplace_back(std::move(name), std::move(value));
      }

      if (tok == Token::Comma) {
        Advance();
        continue;
      }
      if (tok != Token::CurlyClose) return Fail(kInvalidToken);
      Advance();
      out = JsonValue(std::move(members));
      return true;
    }
  }

  bool ParseArray(JsonValue& out, int depth) {
    JsonValue::Array elements;
    Advance();  // '['
    if (tok == Token::SquareClose) {
      Advance();
      out = JsonValue(std::move(elements));
      return true;
    }
    for (;;) {
      // Parses straight into the new element. After a trailing comma the current token is ']',
      // which starts no value, so "[1,]" fails here.
      if (!ParseValue(elements.emplace_back(), depth)) return false;
      if (tok == Token::Comma) {
        Advance();
        continue;
      }
      if (tok != Token::SquareClose) return Fail(kInvalidToken);
      Advance();
      out = JsonValue(std::move(elements));
      return true;
    }
  }
};

JsonValue JsonDecoder::DecodeText(std::string_view text) {
  Parser parser(text, parseNumbersAsFloat);
  parser.Advance();
  JsonValue result;
  bool ok = parser.ParseValue(result, 0);
  if (ok && parser.tok != Token::End) ok = parser.Fail(kInvalidToken);  // text after the value
  if (ok) {
    errorMessage.clear();
    return result;
  }
  errorMessage = "Error: '";
  errorMessage += parser.error;
  errorMessage += "' at line ";
  errorMessage += std::to_string(parser.errorLine);
  return JsonValue();
}

// ---------------------------------------------------------------------------------------------
// Writers

namespace {

// JSON has no NaN, so it is written as null and does not come back as a number.
void EncodeNumber(std::string& out, double d) {
  if (std::isnan(d)) {
    out += "null";
    return;
  }
  if (std::isinf(d)) {
    // Past any double, as the decoder reads a number that large back.
    out += d > 0 ? "1e999" : "-1e999";
    return;
  }
  char buf[64];
  std::to_chars_result r;
  constexpr double kExactInts = 9007199254740992.0;  // 2^53
  // Whole numbers up to 2^53 are written as plain digits, so 1e15 does not turn into exponent
  // form. The limit also keeps the cast within int64_t.
  if (d == std::trunc(d) && std::fabs(d) <= kExactInts) {
    r = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(d));
  } else {
    // Without a precision, to_chars writes the shortest text that reads back as the same double.
    r = std::to_chars(buf, buf + sizeof buf, d);
  }
  out.append(buf, r.ptr);
}

// Appends compact JSON without spaces, with members in stored order. It calls itself for nested
// values, so the stack use grows with the depth of the tree.
void Encode(std::string& out, const JsonValue& v) {
  switch (v.type()) {
    case JsonValue::Type::Null:
      out += "null";
      break;
    case JsonValue::Type::Bool:
      out += v.AsBool() ? "true" : "false";
      break;
    case JsonValue::Type::Number:
      EncodeNumber(out, v.AsDouble());
      break;
    case JsonValue::Type::String:
      AppendJsonString(out, v.AsString(), true);
      break;
    case JsonValue::Type::Array: {
      out.push_back('[');
      bool first = true;
      for (const JsonValue& e : v.AsArray()) {
        if (!first) out.push_back(',');
        first = false;
        Encode(out, e);
      }
      out.push_back(']');
      break;
    }
    case JsonValue::Type::Object: {
      out.push_back('{');
      bool first = true;
      for (const auto& [name, value] : v.AsObject()) {
        if (!first) out.push_back(',');
        first = false;
        AppendJsonString(out, name, true);
        out.push_back(':');
        Encode(out, value);
      }
      out.push_back('}');
      break;
    }
  }
}

}  // namespace

std::string EncodeText(const JsonValue& value) {
  std::string out;
  Encode(out, value);
  return out;
}

std::string FormatFloat7(float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  // Catches negative zero too, which would otherwise come out with a sign.
  if (value == 0) return "0";

  // Seven significant digits, correctly rounded from the float's exact value: "d.dddddde±x".
  char buf[32];
  // Precision 6 means one digit before the point and six after. Taking the exponent from this text
  // keeps it right when rounding carries into a new digit.
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<double>(value),
                                       std::chars_format::scientific, 6);
  const std::string_view sci(buf, end - buf);
  const bool negative = sci.front() == '-';
  const size_t ePos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, ePos)) {
    if (IsDigit(c)) digits.push_back(c);
  }
  int exponent = 0;
  const std::string_view expText = sci.substr(ePos + 1);
  // from_chars does not accept a leading '+', so it is stepped over; a '-' is read as part of the
  // number.
  std::from_chars(expText.data() + (expText.front() == '+'), expText.data() + expText.size(),
                  exponent);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out = negative ? "-" : "";
  if (exponent >= 7 || exponent < -4) {
    out.push_back(digits[0]);
    if (digits.size() > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    out += exponent < 0 ? "E-" : "E+";
    const int absExp = std::abs(exponent);
    // The exponent has at least two digits: 0.00001 gives "1E-05".
    if (absExp < 10) out.push_back('0');
    out += std::to_string(absExp);
  } else if (exponent >= 0) {
    const size_t intLen = static_cast<size_t>(exponent) + 1;
    // Puts back zeros that were trimmed or fills up to the units place: 1200 has digits 12 and an
    // integer length of 4, so two zeros follow.
    if (digits.size() <= intLen) {
      out += digits;
      out.append(intLen - digits.size(), '0');
    } else {
      out.append(digits, 0, intLen);
      out.push_back('.');
      out.append(digits, intLen);
    }
  } else {
    out += "0.";
    // 0.0025 has digits 25 and exponent -3, so two zeros go between the point and the digits.
    out.append(static_cast<size_t>(-exponent - 1), '0');
    out += digits;
  }
  return out;
}

}  // namespace ml
