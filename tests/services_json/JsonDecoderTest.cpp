/*
 * Pins down how JSON text is decoded into JsonValue and written back, with emphasis on the edges:
 * broken input, repeated names, escapes, numbers beyond a double and deep nesting. The decoder
 * reports a fault through its errorMessage field and a null result, so tests of valid text go
 * through Decode, which also requires that message to be empty. The writing tests mostly decode
 * what EncodeText produced and compare values, and the last one fixes the texts of FormatFloat7.
 */
#include "core/JsonDecoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/analytics.h"

namespace ml {
namespace {

// For valid text only. A null result alone could be a decoded "null", so the message is checked
// too. The check does not stop the test, and the text is printed to tell which input failed.
JsonValue Decode(std::string_view text) {
  JsonDecoder decoder;
  JsonValue value = decoder.DecodeText(text);
  EXPECT_EQ(decoder.errorMessage, "") << text;
  return value;
}

// ---------------------------------------------------------------------------------------------
// Errors

struct ErrorCase {
  const char* text;
  const char* error;
};

class JsonErrors : public testing::TestWithParam<ErrorCase> {};

// Both signs of a failure are required, the exact message and a null value, so nothing decoded
// before the fault may leak out. Each row of the table runs as a test of its own.
TEST_P(JsonErrors, ReportTheMessageAndLineAndGiveNull) {
  JsonDecoder decoder;
  const JsonValue value = decoder.DecodeText(GetParam().text);
  EXPECT_EQ(decoder.errorMessage, GetParam().error);
  EXPECT_TRUE(value.IsNull());
}

INSTANTIATE_TEST_SUITE_P(
    Table, JsonErrors,
    testing::Values(
        // Nothing, or no value where one must be.
        ErrorCase{"", "Error: 'Unable to parse value' at line 1"},
        ErrorCase{"  \n\n ", "Error: 'Unable to parse value' at line 3"},
        ErrorCase{"]", "Error: 'Unable to parse value' at line 1"},
        ErrorCase{"{\"a\":}", "Error: 'Unable to parse value' at line 1"},
        ErrorCase{"{\"a\":", "Error: 'Unable to parse value' at line 1"},
        ErrorCase{"[1,\n2,\n]", "Error: 'Unable to parse value' at line 3"},
        ErrorCase{"[,1]", "Error: 'Unable to parse value' at line 1"},
        // Words and numbers that are not JSON.
        ErrorCase{"[tru]", "Error: 'Unable to parse value' at line 1"},
        ErrorCase{"nul", "Error: 'Unable to parse value' at line 1"},
        ErrorCase{"True", "Error: 'Unable to parse value' at line 1"},
        ErrorCase{"NaN", "Error: 'Unable to parse value' at line 1"},
        ErrorCase{"-Infinity", "Error: 'Unable to parse value' at line 1"},
        ErrorCase{"+1", "Error: 'Unable to parse value' at line 1"},
        ErrorCase{".5", "Error: 'Unable to parse value' at line 1"},
        ErrorCase{"1.", "Error: 'Unable to parse value' at line 1"},
        ErrorCase{"-", "Error: 'Unable to parse value' at line 1"},
        ErrorCase{"1e", "Error: 'Unable to parse value' at line 1"},
        ErrorCase{"1e+", "Error: 'Unable to parse value' at line 1"},
        ErrorCase{"0x10", "Error: 'Invalid token' at line 1"},
        ErrorCase{"01", "Error: 'Invalid token' at line 1"},
        ErrorCase{"1.5.2", "Error: 'Invalid token' at line 1"},
        // Broken strings.
        ErrorCase{"\"abc", "Error: 'Unable to parse value' at line 1"},
        ErrorCase{"\"a\\x\"", "Error: 'Unable to parse value' at line 1"},
        ErrorCase{"\"\\u12G4\"", "Error: 'Unable to parse value' at line 1"},
        ErrorCase{"\"\\u12\"", "Error: 'Unable to parse value' at line 1"},
        ErrorCase{"\"a\\", "Error: 'Unable to parse value' at line 1"},
        ErrorCase{"\"tab\there\"", "Error: 'Unable to parse value' at line 1"},
        ErrorCase{"\"two\nlines\"", "Error: 'Unable to parse value' at line 1"},
        // Wrong token inside a container.
        ErrorCase{"[1 2]", "Error: 'Invalid token' at line 1"},
        ErrorCase{"[1,2", "Error: 'Invalid token' at line 1"},
        ErrorCase{"[1:2]", "Error: 'Invalid token' at line 1"},
        ErrorCase{"{1:2}", "Error: 'Invalid token' at line 1"},
        ErrorCase{"{a:2}", "Error: 'Invalid token' at line 1"},
        ErrorCase{"{\"a\":1,}", "Error: 'Invalid token' at line 1"},
        ErrorCase{"{\"a\":1 \"b\":2}", "Error: 'Invalid token' at line 1"},
        ErrorCase{"{\"a\":1]", "Error: 'Invalid token' at line 1"},
        ErrorCase{"{\"a\" 1}", "Error: 'Invalid token; expected ':'' at line 1"},
        ErrorCase{"{\"a\",1}", "Error: 'Invalid token; expected ':'' at line 1"},
        ErrorCase{"{\"a\"", "Error: 'Invalid token; expected ':'' at line 1"},
        ErrorCase{"{\n  \"a\": 1,\n  \"b\"\n  2\n}",
                  "Error: 'Invalid token; expected ':'' at line 4"},
        // Text after the value.
        ErrorCase{"{} x", "Error: 'Invalid token' at line 1"},
        ErrorCase{"[]\n\n[]", "Error: 'Invalid token' at line 3"},
        ErrorCase{"1 2", "Error: 'Invalid token' at line 1"},
        // Lines count "\n" only, so Windows line ends count once.
        ErrorCase{"[1,\r\n\r\n x]", "Error: 'Unable to parse value' at line 3"}));

TEST(JsonDecoder, ErrorIsClearedBySuccessAndReplacedByTheNextFault) {
  JsonDecoder decoder;
  decoder.DecodeText("[1,");
  EXPECT_EQ(decoder.errorMessage, "Error: 'Unable to parse value' at line 1");
  EXPECT_EQ(decoder.DecodeText("[1]").size(), 1u);
  EXPECT_EQ(decoder.errorMessage, "");
  decoder.DecodeText("\n{\"a\" 1}");
  EXPECT_EQ(decoder.errorMessage, "Error: 'Invalid token; expected ':'' at line 2");
}

// ---------------------------------------------------------------------------------------------
// Values

TEST(JsonDecoder, ObjectMembersKeepTheirOrderOfAppearance) {
  // The names are deliberately out of alphabetical order, which a sorted container would not
  // preserve. The order matters in nested objects too, where y comes before x.
  const JsonValue v = Decode(R"({"zeta":1,"alpha":2,"mid":{"y":true,"x":false},"beta":null})");
  ASSERT_TRUE(v.IsObject());
  std::vector<std::string> names;
  for (const auto& [name, value] : v.AsObject()) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"zeta", "alpha", "mid", "beta"}));
  EXPECT_EQ(v["mid"].AsObject().front().first, "y");
  // Find tells a member that is null, a pointer to a null value, from one that is missing, a null
  // pointer. Names are matched with their case.
  ASSERT_NE(v.Find("beta"), nullptr);
  EXPECT_TRUE(v.Find("beta")->IsNull());
  EXPECT_EQ(v.Find("gamma"), nullptr);
  EXPECT_EQ(v.Find("Zeta"), nullptr);
}

// The second "a" changes the value at position 0 and adds no member, so the size stays 2.
TEST(JsonDecoder, RepeatedNameKeepsFirstPlaceAndLastValue) {
  const JsonValue small = Decode(R"({"a":1,"b":2,"a":3})");
  ASSERT_EQ(small.size(), 2u);
  EXPECT_EQ(small.AsObject()[0].first, "a");
  EXPECT_EQ(small["a"].AsDouble(), 3);

  // Past the size where names are looked up through an index.
  std::string text = "{";
  // Gives the names k0 to k39, each followed by a comma, so the repeated names can be appended
  // directly. They add nothing to the 40 and "new" makes 41; k5 must still stand at position 5,
  // now with 500.
  for (int i = 0; i < 40; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  text += "\"k5\":500,\"k39\":3900,\"new\":1}";
  const JsonValue big = Decode(text);
  ASSERT_EQ(big.size(), 41u);
  EXPECT_EQ(big.AsObject()[5].first, "k5");
  EXPECT_EQ(big["k5"].AsInt(), 500);
  EXPECT_EQ(big.AsObject()[39].second.AsInt(), 3900);
  EXPECT_EQ(big.AsObject()[40].first, "new");
}

TEST(JsonDecoder, EveryKindOfValue) {
  const JsonValue v = Decode(" [ true , false , null , \"s\" , 2 , [ ] , { } ] ");
  ASSERT_EQ(v.size(), 7u);
  EXPECT_EQ(v[0].type(), JsonValue::Type::Bool);
  EXPECT_TRUE(v[0].AsBool());
  // The argument is a fallback for values that are not booleans, so a decoded false must win over
  // it.
  EXPECT_FALSE(v[1].AsBool(true));
  EXPECT_TRUE(v[2].IsNull());
  EXPECT_EQ(v[3].AsString(), "s");
  EXPECT_EQ(v[4].AsDouble(), 2);
  EXPECT_TRUE(v[5].IsArray());
  EXPECT_EQ(v[5].size(), 0u);
  EXPECT_TRUE(v[6].IsObject());
  EXPECT_TRUE(v[7].IsNull()) << "out of range reads as null";
  EXPECT_TRUE(Decode("\t\r\n 42 \n").IsNumber());
}

struct EscapeCase {
  const char* json;
  // A std::string and not a plain pointer, because one expected text is a single zero byte.
  std::string text;
};

TEST(JsonDecoder, StringEscapes) {
  const EscapeCase cases[] = {
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("\u0041\u00e9\u00E9")", "A\xC3\xA9\xC3\xA9"},
      {R"("\u20AC")", "\xE2\x82\xAC"},
      {R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80"},  // a surrogate pair is one character
      {R"("\uDBFF\uDFFF")", "\xF4\x8F\xBF\xBF"},
      {R"("\uD83Dx")", "\xEF\xBF\xBDx"},  // a lone half becomes U+FFFD
      {R"("\uDE00")", "\xEF\xBF\xBD"},
      {R"("\uD83D\u0041")",
       "\xEF\xBF\xBD"
       "A"},
      {R"("\uD83D\uD83D\uDE00")", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
      {R"("\u0000")", std::string(1, '\0')},
      {"\"h\xC3\xA9llo\"", "h\xC3\xA9llo"},  // raw UTF-8 passes through
      {R"("")", ""},
  };
  for (const EscapeCase& c : cases) {
    SCOPED_TRACE(c.json);
    const JsonValue v = Decode(c.json);
    ASSERT_TRUE(v.IsString());
    EXPECT_EQ(v.AsString(), c.text);
  }
}

TEST(JsonDecoder, NumbersInTheInvariantForm) {
  // Digits and exponent count together: 123456789e305 is about 1.2e313 and overflows, though 305
  // alone would fit. 0.0001e-320 is 1e-324, less than half the smallest double, and becomes 0.
  const std::pair<const char*, double> cases[] = {
      {"1e3", 1000},
      {"-0.5", -0.5},
      {"0", 0},
      {"2.5e+1", 25},
      {"1E-2", 0.01},
      {"0.1", 0.1},
      {"-12", -12},
      {"123456789012", 123456789012.0},
      {"1e-400", 0},
      {"0.000e5", 0},
      {"1.7976931348623157e308", 1.7976931348623157e308},
      // Past a double: valid JSON all the same, for the reader's range to deal with.
      {"1e400", HUGE_VAL},
      {"-1e400", -HUGE_VAL},
      {"1.8e308", HUGE_VAL},
      {"123456789e305", HUGE_VAL},
      {"0.0001e-320", 0},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    const JsonValue v = Decode(text);
    ASSERT_TRUE(v.IsNumber());
    EXPECT_EQ(v.AsDouble(), expected);
  }
  // The sign is tested separately because -0 and 0 compare equal, so the table could not show its
  // loss.
  EXPECT_TRUE(std::signbit(Decode("-0").AsDouble()));
  EXPECT_TRUE(std::signbit(Decode("-1e-400").AsDouble()));
  // One huge number spoils nothing around it.
  const JsonValue doc = Decode(R"({"a":1e400,"b":"kept","c":[2,-1e999]})");
  EXPECT_EQ(doc["b"].AsString(), "kept");
  EXPECT_EQ(doc["c"][0].AsDouble(), 2);
  // An infinity converted to int is held to the nearest limit. A plain cast would be undefined
  // behaviour in C++.
  EXPECT_EQ(doc["a"].AsInt(), INT_MAX);
  EXPECT_EQ(doc["c"][1].AsInt(), INT_MIN);
}

// The value is still handed out as a double, but one that went through float: 0.1 becomes about
// 0.100000001. The second check shows that a decoder left at its defaults keeps the full
// precision.
TEST(JsonDecoder, NumbersAsFloatRoundToFloatPrecision) {
  JsonDecoder decoder;
  decoder.parseNumbersAsFloat = true;
  EXPECT_EQ(decoder.DecodeText("[0.1]")[0].AsDouble(), static_cast<double>(0.1f));
  EXPECT_NE(Decode("0.1").AsDouble(), static_cast<double>(0.1f));
}

// The limit is inclusive: exactly kMaxDepth open arrays decode, and one more fails like any
// unreadable value, with the usual message and a null result.
TEST(JsonDecoder, NestingUpToTheLimitDecodesAndDeeperIsRefused) {
  const int limit = JsonDecoder::kMaxDepth;
  const std::string ok = std::string(limit, '[') + std::string(limit, ']');
  EXPECT_TRUE(Decode(ok).IsArray());

  JsonDecoder decoder;
  const std::string deeper = std::string(limit + 1, '[') + std::string(limit + 1, ']');
  EXPECT_TRUE(decoder.DecodeText(deeper).IsNull());
  EXPECT_EQ(decoder.errorMessage, "Error: 'Unable to parse value' at line 1");

  // Far past any stack: must fail cleanly, not crash.
  std::string hostile;
  // Each round opens an object and an array, 400000 levels in all, so both kinds of container have
  // to count towards the depth.
  for (int i = 0; i < 200000; ++i) hostile += "{\"a\":[";
  EXPECT_TRUE(decoder.DecodeText(hostile).IsNull());
  EXPECT_EQ(decoder.errorMessage, "Error: 'Unable to parse value' at line 1");
}

// Conversion to int cuts towards zero, 2.9 to 2 and -2.9 to -2, and holds 1e20 to the largest int.
// No accessor converts between kinds: the text "7" gives the fallback, and a lookup inside a
// number finds nothing instead of failing.
TEST(JsonValue, AccessorsGiveDefaultsForOtherKinds) {
  const JsonValue v = Decode(R"({"n":2.9,"s":"7","neg":-2.9,"huge":1e20,"tiny":-1e20})");
  EXPECT_EQ(v["n"].AsInt(), 2);
  EXPECT_EQ(v["neg"].AsInt(), -2);
  EXPECT_EQ(v["huge"].AsInt(), std::numeric_limits<int>::max());
  EXPECT_EQ(v["tiny"].AsInt(), std::numeric_limits<int>::min());
  EXPECT_EQ(v["s"].AsInt(5), 5) << "a text is not a number";
  EXPECT_EQ(v["n"].AsString(), "");
  EXPECT_EQ(v["n"].AsFloat(), 2.9f);
  EXPECT_EQ(v["missing"].AsDouble(-1), -1);
  EXPECT_FALSE(v["s"].AsBool());
  EXPECT_EQ(v["n"].Find("x"), nullptr);
  EXPECT_TRUE(v["n"].AsArray().empty());
  EXPECT_TRUE(v["s"].AsObject().empty());
  // A position applies to arrays, so on an object it reads as null even though the object has
  // members.
  EXPECT_EQ(v[0].type(), JsonValue::Type::Null);
}

// ---------------------------------------------------------------------------------------------
// Writing

TEST(EncodeText, CompactWithMembersInOrder) {
  // The value starts out as null and becomes an object with the first Set. Setting blood again
  // keeps its second place, the same rule that decoding follows for a repeated name.
  JsonValue army;
  army.Set("typeEnemy", 0);
  army.Set("blood", 150.5);
  army.Set("name", "a\"b\\c\n\x01");
  army.Set("list", JsonValue::Array{1, true, nullptr});
  army.Set("blood", 151);  // replaced in place
  EXPECT_EQ(EncodeText(army),
            R"({"typeEnemy":0,"blood":151,"name":"a\"b\\c\n\u0001","list":[1,true,null]})");
}

TEST(EncodeText, NumbersReadBackTheSame) {
  // Chosen for the hard ends: 5e-324 is the smallest double above 0, and 9007199254740993 lies
  // between two doubles, so it is already rounded to 9007199254740992 before it is written.
  const double values[] = {0.1, -2.5, 1e21, 123456789.125, 9007199254740993.0, 5e-324, -1e-7};
  for (double d : values) {
    SCOPED_TRACE(d);
    EXPECT_EQ(Decode(EncodeText(d)).AsDouble(), d);
  }
  EXPECT_EQ(EncodeText(3.0), "3");
  // JSON has no way to write a NaN, so it becomes null and is not restored. An infinity is written
  // as something that overflows again when read, so it does come back.
  EXPECT_EQ(EncodeText(std::numeric_limits<double>::quiet_NaN()), "null");
  EXPECT_EQ(Decode(EncodeText(std::numeric_limits<double>::infinity())).AsDouble(), HUGE_VAL);
  EXPECT_EQ(Decode(EncodeText(-std::numeric_limits<double>::infinity())).AsDouble(), -HUGE_VAL);
}

TEST(EncodeText, DecodedTextRoundTrips) {
  const char* text = R"({"default":{"typeBanner":1,"fullDeltatime":30,"step_show_gift":"cir:3"},)"
                     R"("VN":{"giftTotalOfday":200,"x":[[],{},"\u20ac",-0.25]}})";
  const JsonValue v = Decode(text);
  // Compares values and not texts, since the writer may spell the same content differently, as
  // with the escaped euro sign.
  EXPECT_EQ(Decode(EncodeText(v)), v);
}

// The encoder and the driver's replies write strings with the one writer: the same text for
// every valid string, and only bytes that are not UTF-8 differ (kept, or written as \xNN).
TEST(EncodeText, StringsAreWrittenAsTheDriverWritesThem) {
  // The lengths are passed where control bytes are involved, because a zero byte would otherwise
  // end the text early. The set covers named escapes, other control bytes, and characters of two
  // and four bytes.
  for (const std::string& s :
       {std::string("plain"), std::string("q\"b\\s/"), std::string("\b\f\n\r\t"),
        std::string("\x01\x1f\x7f", 3), std::string("nul\0in", 6),
        std::string("h\xC3\xA9 \xF0\x9F\x98\x80")}) {
    SCOPED_TRACE(s);
    EXPECT_EQ(EncodeText(JsonValue(s)), JsonQuote(s));
    EXPECT_EQ(Decode(EncodeText(JsonValue(s))).AsString(), s);
  }
  // FF occurs in no UTF-8 text, and C3 begins a character whose second byte is missing. EncodeText
  // keeps both bytes, so decoding restores them, while JsonQuote turns each into visible text such
  // as \xff, which cannot be turned back.
  const std::string bad = "ok\xFF\xC3";
  EXPECT_EQ(Decode(EncodeText(JsonValue(bad))).AsString(), bad) << "a decoded text comes back";
  EXPECT_EQ(JsonQuote(bad), "\"ok\\\\xff\\\\xc3\"");
  // Member names need the same escaping as values; a raw line feed in a name would make the text
  // unreadable for the decoder.
  JsonValue named;
  named.Set("k\n", 1);
  EXPECT_EQ(EncodeText(named), "{" + JsonQuote("k\n") + ":1}");
}

TEST(FormatFloat7, SevenSignificantDigitsLikeTheGamesTexts) {
  // Plain digits are used from 0.0001 up to 9999999, and an exponent of at least two digits
  // outside that. Rounding to seven digits comes first: 12345678 becomes 1.234568E+07. The literal
  // 99999999.f is already 100000000 as a float, hence 1E+08. Negative zero loses its sign.
  const std::pair<float, const char*> cases[] = {
      {12.5f, "12.5"},
      {3.f, "3"},
      {0.1f, "0.1"},
      {0.8f, "0.8"},
      {-2.75f, "-2.75"},
      {100.f, "100"},
      {123.456f, "123.456"},
      {1.f / 3.f, "0.3333333"},
      {2.f / 3.f, "0.6666667"},
      {1234567.f, "1234567"},
      {9999999.f, "9999999"},
      {12345678.f, "1.234568E+07"},
      {1e7f, "1E+07"},
      {99999999.f, "1E+08"},
      {0.0001f, "0.0001"},
      {0.00012345f, "0.00012345"},
      {0.00001f, "1E-05"},
      {1.5e-5f, "1.5E-05"},
      {1e-10f, "1E-10"},
      {3.4028235e38f, "3.402823E+38"},
      {0.f, "0"},
      {-0.f, "0"},
      {std::numeric_limits<float>::quiet_NaN(), "NaN"},
      {std::numeric_limits<float>::infinity(), "Infinity"},
      {-std::numeric_limits<float>::infinity(), "-Infinity"},
  };
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(expected);
    EXPECT_EQ(FormatFloat7(value), expected);
  }
}

}  // namespace
}  // namespace ml
