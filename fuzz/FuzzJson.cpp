// The JSON reader and writer, as every remote value, language file and level file meets them,
// and the 7-digit number printer of the army and track texts.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "core/JsonDecoder.h"
#include "fuzz/FuzzSupport.h"

namespace ml::fuzz {

namespace {

constexpr const char* kTarget = "json";

// What parseNumbersAsFloat must give: the same value with every number rounded to a float.
JsonValue RoundedToFloat(const JsonValue& v) {
  switch (v.type()) {
    case JsonValue::Type::Number:
      return JsonValue(static_cast<double>(static_cast<float>(v.AsDouble())));
    case JsonValue::Type::Array: {
      JsonValue::Array out;
      for (const JsonValue& e : v.AsArray()) out.push_back(RoundedToFloat(e));
      return JsonValue(std::move(out));
    }
    case JsonValue::Type::Object: {
      JsonValue::Object out;
      for (const auto& [name, value] : v.AsObject()) out.emplace_back(name, RoundedToFloat(value));
      return JsonValue(std::move(out));
    }
    default:
      return v;
  }
}

void CollectNumbers(const JsonValue& v, std::vector<double>& out, size_t most) {
  if (out.size() >= most) return;
  if (v.IsNumber()) out.push_back(v.AsDouble());
  for (const JsonValue& e : v.AsArray()) CollectNumbers(e, out, most);
  for (const auto& [name, value] : v.AsObject()) CollectNumbers(value, out, most);
}

// "Error: '<message>' at line <n>" with n a line of the text.
bool ErrorNamesALine(const std::string& message, std::string_view text) {
  constexpr std::string_view kHead = "Error: '";
  constexpr std::string_view kLine = "' at line ";
  if (message.compare(0, kHead.size(), kHead) != 0) return false;
  const size_t at = message.rfind(kLine);
  if (at == std::string::npos || at < kHead.size()) return false;
  const char* first = message.data() + at + kLine.size();
  const char* last = message.data() + message.size();
  long line = 0;
  const auto [end, ec] = std::from_chars(first, last, line);
  const long lines = 1 + static_cast<long>(std::count(text.begin(), text.end(), '\n'));
  return ec == std::errc() && end == last && line >= 1 && line <= lines;
}

// The printer's contract for one float; "" when it holds, else what broke.
std::string CheckFloat7(float f) {
  const std::string s = FormatFloat7(f);
  if (std::isnan(f)) return s == "NaN" ? "" : "NaN printed as " + s;
  if (std::isinf(f)) return s == (f > 0 ? "Infinity" : "-Infinity") ? "" : "inf printed as " + s;
  if (s.find(',') != std::string::npos) return "a comma in " + s;
  size_t digits = 0;
  bool leading = true;
  for (char c : s.substr(0, s.find('E'))) {
    if (c < '0' || c > '9') continue;
    if (leading && c == '0') continue;
    leading = false;
    ++digits;
  }
  if (digits > 7) return s + " has more than 7 significant digits";
  double back = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), back);
  if (ec != std::errc() || end != s.data() + s.size()) return s + " does not read back";
  if (std::fabs(back - static_cast<double>(f)) > 1e-6 * std::fabs(static_cast<double>(f)))
    return s + " is not within 7 digits of the float";
  // Printed and read once more, a value must stay put: the saved army is written and reread
  // at every level, so a value that crept would drift a little at each save.
  const float once = static_cast<float>(back);
  const std::string again = FormatFloat7(once);
  double back2 = 0;
  std::from_chars(again.data(), again.data() + again.size(), back2);
  if (static_cast<float>(back2) != once) return s + " -> " + again + " keeps changing";
  return "";
}

}  // namespace

int FuzzJson(const uint8_t* data, size_t size) {
  QuietLog();
  const std::string_view text = AsText(data, size);

  JsonDecoder decoder;
  const JsonValue value = decoder.DecodeText(text);
  const bool ok = decoder.errorMessage.empty();
  if (!ok) {
    ML_FUZZ_CHECK(value.IsNull(), "a failed decode returned a value");
    ML_FUZZ_CHECK(ErrorNamesALine(decoder.errorMessage, text),
                  "error message \"" + decoder.errorMessage + "\" names no line of the text");
  } else {
    const std::string encoded = EncodeText(value);
    JsonDecoder again;
    const JsonValue reread = again.DecodeText(encoded);
    ML_FUZZ_CHECK(again.errorMessage.empty(),
                  "EncodeText wrote what DecodeText refuses: " + again.errorMessage);
    ML_FUZZ_CHECK(reread == value, "decode(encode(v)) differs from v: " + encoded);
    ML_FUZZ_CHECK(EncodeText(reread) == encoded, "encoding is not stable: " + encoded);
  }

  JsonDecoder asFloat;
  asFloat.parseNumbersAsFloat = true;
  const JsonValue rounded = asFloat.DecodeText(text);
  ML_FUZZ_CHECK(asFloat.errorMessage == decoder.errorMessage,
                "float mode judges the text otherwise: \"" + asFloat.errorMessage + "\" vs \"" +
                    decoder.errorMessage + "\"");
  ML_FUZZ_CHECK(rounded == RoundedToFloat(value), "float mode numbers are not the floats");

  std::vector<double> numbers;
  CollectNumbers(value, numbers, 64);
  if (size >= sizeof(float)) {  // every bit pattern, NaNs and subnormals included
    float raw;
    std::memcpy(&raw, data, sizeof raw);
    numbers.push_back(raw);
  }
  for (double d : numbers) {
    const std::string fault = CheckFloat7(static_cast<float>(d));
    ML_FUZZ_CHECK(fault.empty(), "FormatFloat7: " + fault);
  }
  return 0;
}

}  // namespace ml::fuzz
