#pragma once
// Floating-point from_chars / to_chars built on the C library's correctly rounded strtod and
// printf, answering exactly as libstdc++ does:
//   FromChars   the general format: [-] digits [. digits] [e[+-]digits], inf, infinity, nan;
//               out of range only when the value overflows to infinity or a non-zero mantissa
//               rounds to zero (subnormal results are values, not errors)
//   ToChars     the shortest text that reads back to the same value, fixed or scientific
//               whichever is shorter (fixed on a tie); with a format and a precision, printf's
// The web build's <charconv> adds them to std; natively they exist only to be tested against
// the standard library.
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace ml::compat {

namespace detail {

inline bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

inline bool StartsWithNoCase(const char* p, const char* last, const char* word) {
  for (; *word; ++p, ++word) {
    if (p == last || (*p | 0x20) != *word) return false;
  }
  return true;
}

template <class T>
T Parse(const char* text) {
  if constexpr (sizeof(T) == sizeof(float)) {
    return std::strtof(text, nullptr);
  } else {
    return std::strtod(text, nullptr);
  }
}

template <class T>
std::from_chars_result FromChars(const char* first, const char* last, T& value) {
  const char* p = first;
  const bool negative = p != last && *p == '-';
  if (negative) ++p;
  if (StartsWithNoCase(p, last, "inf")) {
    p += StartsWithNoCase(p, last, "infinity") ? 8 : 3;
    value = negative ? -INFINITY : INFINITY;
    return {p, std::errc()};
  }
  if (StartsWithNoCase(p, last, "nan")) {
    p += 3;
    if (p != last && *p == '(') {
      const char* q = p + 1;
      while (q != last && (IsDigit(*q) || ((*q | 0x20) >= 'a' && (*q | 0x20) <= 'z') || *q == '_'))
        ++q;
      if (q != last && *q == ')') p = q + 1;
    }
    value = negative ? -NAN : NAN;
    return {p, std::errc()};
  }
  const char* digits = p;
  bool nonZero = false;
  int count = 0;
  for (; p != last && IsDigit(*p); ++p, ++count) nonZero |= *p != '0';
  if (p != last && *p == '.') {
    ++p;
    for (; p != last && IsDigit(*p); ++p, ++count) nonZero |= *p != '0';
  }
  if (count == 0) return {first, std::errc::invalid_argument};
  if (p != last && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    if (q != last && (*q == '+' || *q == '-')) ++q;
    if (q != last && IsDigit(*q)) {
      while (q != last && IsDigit(*q)) ++q;
      p = q;
    }
  }
  // strtod wants a terminated string and knows hex and white space we must not accept: hand it
  // exactly the text matched.
  char small[64];
  std::string large;
  const size_t n = static_cast<size_t>(p - digits);
  const char* text;
  if (n < sizeof small) {
    std::memcpy(small, digits, n);
    small[n] = '\0';
    text = small;
  } else {
    large.assign(digits, n);
    text = large.c_str();
  }
  const T magnitude = Parse<T>(text);
  if (std::isinf(magnitude) || (magnitude == 0 && nonZero))
    return {p, std::errc::result_out_of_range};
  value = negative ? -magnitude : magnitude;
  return {p, std::errc()};
}

inline std::to_chars_result Put(char* first, char* last, const char* text, size_t n) {
  if (static_cast<size_t>(last - first) < n) return {last, std::errc::value_too_large};
  std::memcpy(first, text, n);
  return {first + n, std::errc()};
}

// The shortest significant digits that read back to `value` (> 0, finite), and the decimal
// exponent of the first one.
template <class T>
void ShortestDigits(T value, std::string& digits, int& exponent) {
  constexpr int kMaxDigits = sizeof(T) == sizeof(float) ? 9 : 17;
  char buf[64];
  for (int precision = 1;; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*e", precision - 1, static_cast<double>(value));
    bool found = Parse<T>(buf) == value;
    char* e = std::strchr(buf, 'e');
    std::string d;
    for (char* c = buf; c != e; ++c) {
      if (IsDigit(*c)) d.push_back(*c);
    }
    int exp = std::atoi(e + 1);
    if (!found && precision < kMaxDigits && Parse<T>(buf) < value) {
      // At a power of two the interval that reads back is narrower below the value than above
      // it, so the nearest candidate can miss while the one above it still reads back.
      std::string up = d;
      int i = static_cast<int>(up.size()) - 1;
      while (i >= 0 && up[i] == '9') up[i--] = '0';
      int upExp = exp;
      if (i < 0) {
        up.insert(up.begin(), '1');
        up.pop_back();
        ++upExp;
      } else {
        ++up[i];
      }
      std::string text = up.substr(0, 1) + "." + up.substr(1) + "e" + std::to_string(upExp);
      if (Parse<T>(text.c_str()) == value) {
        d = up;
        exp = upExp;
        found = true;
      }
    }
    if (found || precision >= kMaxDigits) {
      while (d.size() > 1 && d.back() == '0') d.pop_back();
      digits = d;
      exponent = exp;
      return;
    }
  }
}

template <class T>
std::to_chars_result ToCharsShortest(char* first, char* last, T value) {
  if (std::isnan(value))
    return std::signbit(value) ? Put(first, last, "-nan", 4) : Put(first, last, "nan", 3);
  std::string out = std::signbit(value) ? "-" : "";
  if (std::isinf(value)) {
    out += "inf";
    return Put(first, last, out.data(), out.size());
  }
  if (value == 0) {
    out += "0";
    return Put(first, last, out.data(), out.size());
  }
  std::string digits;
  int exp = 0;
  ShortestDigits(std::fabs(value), digits, exp);
  const int n = static_cast<int>(digits.size());

  std::string sci = digits.substr(0, 1);
  if (n > 1) sci += "." + digits.substr(1);
  sci += exp < 0 ? "e-" : "e+";
  const int absExp = exp < 0 ? -exp : exp;
  if (absExp < 10) sci += "0";
  sci += std::to_string(absExp);

  // Fixed notation's length follows from the digits and the exponent alone; a whole number
  // whose shortest digits end before the point is written out exactly, as printf would, not
  // padded with zeros (and can take 309 characters, so it is only made when chosen).
  const size_t fixedLength = exp >= 0 ? static_cast<size_t>(n > exp + 1 ? n + 1 : exp + 1)
                                      : static_cast<size_t>(n + 1 - exp);
  if (fixedLength > sci.size()) {
    out += sci;
  } else if (exp >= 0 && n < exp + 1) {
    char buf[32];  // at most as long as the scientific text
    const int len = std::snprintf(buf, sizeof buf, "%.0f", static_cast<double>(std::fabs(value)));
    out.append(buf, static_cast<size_t>(len));
  } else if (exp >= 0) {
    out += digits.substr(0, static_cast<size_t>(exp + 1));
    if (n > exp + 1) out += "." + digits.substr(static_cast<size_t>(exp + 1));
  } else {
    out += "0." + std::string(static_cast<size_t>(-exp - 1), '0') + digits;
  }
  return Put(first, last, out.data(), out.size());
}

inline std::to_chars_result ToCharsPrecision(char* first, char* last, double value,
                                             std::chars_format fmt, int precision) {
  if (std::isnan(value))
    return std::signbit(value) ? Put(first, last, "-nan", 4) : Put(first, last, "nan", 3);
  if (std::isinf(value))
    return std::signbit(value) ? Put(first, last, "-inf", 4) : Put(first, last, "inf", 3);
  if (precision < 0) precision = 6;
  const char* spec = fmt == std::chars_format::scientific ? "%.*e"
                     : fmt == std::chars_format::fixed    ? "%.*f"
                     : fmt == std::chars_format::hex      ? "%.*a"
                                                          : "%.*g";
  std::string out(static_cast<size_t>(std::snprintf(nullptr, 0, spec, precision, value)) + 1, '\0');
  const int n = std::snprintf(&out[0], out.size(), spec, precision, value);
  return Put(first, last, out.data(), static_cast<size_t>(n));
}

}  // namespace detail

inline std::from_chars_result FromChars(const char* first, const char* last, double& value) {
  return detail::FromChars(first, last, value);
}
inline std::from_chars_result FromChars(const char* first, const char* last, float& value) {
  return detail::FromChars(first, last, value);
}
inline std::to_chars_result ToChars(char* first, char* last, double value) {
  return detail::ToCharsShortest(first, last, value);
}
inline std::to_chars_result ToChars(char* first, char* last, float value) {
  return detail::ToCharsShortest(first, last, value);
}
inline std::to_chars_result ToChars(char* first, char* last, double value, std::chars_format fmt,
                                    int precision) {
  return detail::ToCharsPrecision(first, last, value, fmt, precision);
}

}  // namespace ml::compat

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000
namespace std {
inline from_chars_result from_chars(const char* first, const char* last, double& value,
                                    chars_format = chars_format::general) {
  return ml::compat::FromChars(first, last, value);
}
inline from_chars_result from_chars(const char* first, const char* last, float& value,
                                    chars_format = chars_format::general) {
  return ml::compat::FromChars(first, last, value);
}
inline to_chars_result to_chars(char* first, char* last, double value) {
  return ml::compat::ToChars(first, last, value);
}
inline to_chars_result to_chars(char* first, char* last, float value) {
  return ml::compat::ToChars(first, last, value);
}
inline to_chars_result to_chars(char* first, char* last, double value, chars_format fmt,
                                int precision) {
  return ml::compat::ToChars(first, last, value, fmt, precision);
}
inline to_chars_result to_chars(char* first, char* last, float value, chars_format fmt,
                                int precision) {
  return ml::compat::ToChars(first, last, static_cast<double>(value), fmt, precision);
}
}  // namespace std
#endif
