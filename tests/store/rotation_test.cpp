// Files and queues that a long run or many launches must not grow without end, and the JSON
// texts everything outside reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/analytics.h"
#include "platform/log.h"
#include "temp_dir.h"

namespace ml {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// A missing file gives 0, which also passes an upper bound, so a size check alone does not show
// that the file exists.
std::uintmax_t SizeOf(const std::filesystem::path& p) {
  std::error_code ec;
  const std::uintmax_t n = std::filesystem::file_size(p, ec);
  return ec ? 0 : n;
}

// Adds to the whole name instead of replacing the extension: marchlight.log becomes
// marchlight.log.1.
std::filesystem::path Old(const std::filesystem::path& p) {
  return p.string() + ".1";
}

TEST(Rotation, LogMovesToDotOneWhenFullAtOpenAndWhileWriting) {
  TempDir dir;
  const std::filesystem::path file = dir / "marchlight.log";
  constexpr std::uintmax_t kMax = 4000;
  LogCapture quiet;
  // A log left large by earlier launches goes aside before this launch writes.
  WriteFile(file, std::string(kMax + 10, 'o'));
  WriteFile(Old(file), "older still");
  // The file already holds 4010 bytes against a limit of 4000, so opening it has to move it aside
  // before anything is written.
  ASSERT_TRUE(Debug::OpenFile(file, kMax));
  Debug::Log("new launch");
  EXPECT_EQ(SizeOf(Old(file)), kMax + 10) << "the .1 before is replaced";
  EXPECT_NE(ReadFile(file).find("new launch"), std::string::npos);
  // Writing on: neither file passes the limit by more than a line.
  for (int i = 0; i < 500; ++i) Debug::Log("line ", i, " ", std::string(40, 'x'));
  Debug::CloseFile();
  EXPECT_LT(SizeOf(file), kMax + 100);
  EXPECT_LT(SizeOf(Old(file)), kMax + 100);
  EXPECT_NE(ReadFile(file).find("line 499"), std::string::npos) << "the newest lines are kept";
  // One old file is kept, so repeated moves must not build up a numbered series.
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".2"));
}

TEST(Rotation, AnalyticsFileMovesToDotOneWhenFull) {
  TempDir dir;
  const std::filesystem::path file = dir / "analytics.jsonl";
  constexpr std::uintmax_t kMax = 3000;
  // The file starts exactly at the limit, so the first records already have to cause a move.
  WriteFile(file, std::string(kMax, '{'));
  Analytics::SetFile(file, kMax);
  for (int i = 0; i < 200; ++i) Analytics::Record("analytics", "level_" + std::to_string(i));
  // The empty path takes the place of the file in the temporary folder, so records made by later
  // tests do not go there. Reset then clears the queue these 200 records filled.
  Analytics::SetFile({});
  Analytics::Reset();
  EXPECT_LT(SizeOf(file), kMax + 100);
  EXPECT_LT(SizeOf(Old(file)), kMax + 100);
  EXPECT_NE(ReadFile(file).find("\"level_199\""), std::string::npos);
}

TEST(Rotation, AnalyticsQueueKeepsTheNewestAndCountsTheDropped) {
  Analytics::Reset();
  const size_t extra = 25;
  for (size_t i = 0; i < Analytics::kMaxPending + extra; ++i)
    Analytics::Record("engine", "e" + std::to_string(i));
  const std::vector<AnalyticsEvent> events = Analytics::Drain();
  ASSERT_EQ(events.size(), Analytics::kMaxPending);
  // With 25 too many, e0 to e24 are dropped and e25 is the oldest left.
  EXPECT_EQ(events.front().name, "e" + std::to_string(extra));
  EXPECT_EQ(events.back().name, "e" + std::to_string(Analytics::kMaxPending + extra - 1));
  EXPECT_EQ(Analytics::TakeDropped(), extra);
  // TakeDropped also clears the count, so a loss is reported once.
  EXPECT_EQ(Analytics::TakeDropped(), 0u);
}

// A strict check written apart from JsonQuote, so that the two do not share a mistake.
bool ValidUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The high bits of the first byte give the length: 110 means 2 bytes, 1110 means 3 and 11110
    // means 4. A continuation byte in first place gives 0 and is refused.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // The size check comes before the following bytes are read. 0xC0 and 0xC1 could only start
    // overlong forms, and a lead above 0xF4 lies past the last code point.
    if (n == 0 || i + n > s.size() || (n == 2 && c < 0xC2) || (n == 4 && c > 0xF4)) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    const unsigned char d = n > 1 ? static_cast<unsigned char>(s[i + 1]) : 0;
    // These leads narrow the second byte: after 0xE0 and 0xF0 low values are overlong, after 0xED
    // high ones are surrogates, and after 0xF4 they pass U+10FFFF.
    if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d >= 0xA0) || (c == 0xF0 && d < 0x90) ||
        (c == 0xF4 && d >= 0x90))
      return false;
    i += n;
  }
  return true;
}

TEST(JsonQuote, IsAlwaysValidUtf8AndKeepsValidTextAsItIs) {
  struct Case {
    std::string in;
    std::string out;
  };
  // A bad byte such as 0xFF must appear in the JSON text as two backslashes and xff, which a
  // reader decodes to one backslash and xff. In a cut or invalid sequence each byte is written
  // this way on its own.
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"h\xC3\xA9llo \xF0\x9F\x98\x80", "\"h\xC3\xA9llo \xF0\x9F\x98\x80\""},
      {"a\"b\\c\n", "\"a\\\"b\\\\c\\n\""},
      {"\x01", "\"\\u0001\""},
      {"\xFF\xFE", "\"\\\\xff\\\\xfe\""},                        // never UTF-8
      {"\xC3", "\"\\\\xc3\""},                                   // cut short
      {"\xC0\xAF", "\"\\\\xc0\\\\xaf\""},                        // overlong "/"
      {"\xED\xA0\x80", "\"\\\\xed\\\\xa0\\\\x80\""},             // a surrogate
      {"\xF4\x90\x80\x80", "\"\\\\xf4\\\\x90\\\\x80\\\\x80\""},  // past U+10FFFF
      {"ok\xE2\x82", "\"ok\\\\xe2\\\\x82\""},
  };
  for (const Case& c : cases) {
    const std::string quoted = JsonQuote(c.in);
    EXPECT_EQ(quoted, c.out);
    EXPECT_TRUE(ValidUtf8(quoted)) << quoted;
  }
}

}  // namespace
}  // namespace ml
