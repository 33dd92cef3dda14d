/*
 * Checks that a log message reaches its three outputs correctly: a sink inside the process,
 * standard error and a log file. All three are set through static functions on Debug and outlive a
 * single call, so a test that changes one has to put it back. LogCapture does this for the sink
 * when its scope ends, while the standard error switch and the file are restored or closed by
 * hand. File contents are read back as lines and checked for a time stamp, then for the text after
 * it.
 */
#include "platform/log.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <sstream>
#include <thread>
#include <vector>

#include "temp_dir.h"

namespace ml {
namespace {

using test::ReadFile;
using test::TempDir;

// "[hh:mm:ss.mmm] " at the start of a file line.
bool HasTimeStamp(std::string_view line) {
  // A '0' in the shape accepts any digit and other characters must match exactly. The shape is 15
  // characters long, which is the 15 skipped in the file tests below. Ranges are not checked, so
  // "[99:99:99.999] " would pass.
  constexpr std::string_view shape = "[00:00:00.000] ";
  if (line.size() < shape.size()) return false;
  for (size_t i = 0; i < shape.size(); ++i) {
    // The cast matters because isdigit is undefined for negative values, which a plain char can
    // hold.
    const bool digit = std::isdigit(static_cast<unsigned char>(line[i])) != 0;
    if (shape[i] == '0' ? !digit : line[i] != shape[i]) return false;
  }
  return true;
}

// The newline is dropped from each line, a last line without one still counts, and an empty text
// gives no lines.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(Log, SinkSeesLevelAndMessage) {
  LogCapture capture;
  Debug::Log("checkplay: start");
  Debug::LogWarning("slow frame");
  Debug::LogError("bad army text");
  const std::vector<LogCapture::Line> lines = capture.Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].level, LogLevel::Info);
  EXPECT_EQ(lines[0].text, "checkplay: start");
  EXPECT_EQ(lines[1].level, LogLevel::Warning);
  EXPECT_EQ(lines[2].level, LogLevel::Error);
  EXPECT_EQ(lines[2].text, "bad army text");
}

TEST(Log, PartsAreConcatenatedWithInvariantNumbers) {
  LogCapture capture;
  const std::string owned = "head1+";
  // The mix covers number formatting (0.1 must not show its binary rounding), a bool written as a
  // word, a char that must stay a character and not become a number, and a negative long.
  Debug::Log("level ", 12, " speed ", 2.5f, " ratio ", 0.1, " ok ", true, ' ', owned, " ", -7L);
  Debug::LogError("file ", std::filesystem::path("a/b.json"), ": ", 3u, " faults");
  const auto lines = capture.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "level 12 speed 2.5 ratio 0.1 ok true head1+ -7");
  EXPECT_EQ(lines[1].text, "file a/b.json: 3 faults");
}

TEST(Log, NothingGoesToStandardOutput) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Debug::Log("one");
  Debug::LogWarning("two");
  Debug::LogError("three");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // Plain messages carry no prefix on standard error while warnings and errors do; the time stamp
  // belongs to the file.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "one\nwarning: two\nerror: three\n");
}

TEST(Log, StderrCanBeSilenced) {
  testing::internal::CaptureStderr();
  // SetStderr returns the earlier setting, which is handed back below so that later tests are not
  // silenced.
  const bool was = Debug::SetStderr(false);
  Debug::LogError("hidden");
  Debug::SetStderr(was);
  Debug::LogError("shown");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: shown\n");
}

TEST(Log, CaptureRestoresTheSinkBefore) {
  std::vector<std::string> outer;
  Debug::Sink before =
      Debug::SetSink([&outer](LogLevel, std::string_view text) { outer.emplace_back(text); });
  {
    // This capture takes the place of the outer sink until the block ends, so "inner" must not
    // show up in outer.
    LogCapture capture;
    Debug::Log("inner");
    EXPECT_TRUE(capture.Contains(LogLevel::Info, "inner"));
  }
  Debug::Log("outer");
  // The sink holds a reference to the local vector, so it has to be replaced before this test
  // returns.
  Debug::SetSink(std::move(before));
  EXPECT_EQ(outer, std::vector<std::string>{"outer"});
}

TEST(Log, FileGetsEveryLineFlushedAsItIsWritten) {
  TempDir dir;
  // The "logs" folder does not exist yet, so OpenFile has to create it.
  const std::filesystem::path file = dir / "logs" / "game.log";
  LogCapture quiet;
  ASSERT_TRUE(Debug::OpenFile(file));
  Debug::Log("first");
  Debug::LogError("second");
  // Read while the file is still open: nothing may wait in a buffer.
  const std::vector<std::string> lines = SplitLines(ReadFile(file));
  Debug::CloseFile();
  Debug::Log("after close");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(HasTimeStamp(lines[0])) << lines[0];
  EXPECT_EQ(lines[0].substr(15), "first");
  EXPECT_EQ(lines[1].substr(15), "error: second");
  // Still two lines: the message logged after CloseFile must not reach the file.
  EXPECT_EQ(SplitLines(ReadFile(file)).size(), 2u);
}

TEST(Log, UnopenableFileIsReportedAndLoggingGoesOn) {
  TempDir dir;
  test::WriteFile(dir / "plain", "x");
  LogCapture capture;
  // "plain" is a regular file, so nothing can be opened below it.
  EXPECT_FALSE(Debug::OpenFile(dir / "plain" / "game.log"));
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "game.log"));
  Debug::Log("still here");
  EXPECT_TRUE(capture.Contains(LogLevel::Info, "still here"));
}

TEST(Log, LinesFromManyThreadsNeverInterleave) {
  TempDir dir;
  const std::filesystem::path file = dir / "threads.log";
  LogCapture capture;
  ASSERT_TRUE(Debug::OpenFile(file));
  constexpr int kThreads = 8;
  constexpr int kLines = 400;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) {
        // The padding letter depends on the thread, 'a' for 0 up to 'h' for 7, so a line mixed
        // from two threads shows up as a wrong letter or a wrong length.
        Debug::Log("thread ", t, " line ", i, " ", std::string(40, static_cast<char>('a' + t)));
      }
    });
  }
  for (std::thread& th : threads) th.join();
  Debug::CloseFile();

  const std::vector<std::string> lines = SplitLines(ReadFile(file));
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
  std::vector<int> next(kThreads, 0);
  for (const std::string& line : lines) {
    ASSERT_TRUE(HasTimeStamp(line)) << line;
    int t = -1, i = -1, used = 0;
    ASSERT_EQ(std::sscanf(line.c_str() + 15, "thread %d line %d %n", &t, &i, &used), 2) << line;
    ASSERT_TRUE(t >= 0 && t < kThreads) << line;
    EXPECT_EQ(line.substr(15 + used), std::string(40, static_cast<char>('a' + t))) << line;
    // next[t] is the line number expected from thread t. Threads may alternate freely, but a lost,
    // repeated or swapped line within one thread breaks the count.
    EXPECT_EQ(i, next[t]++) << "each thread's lines stay in order";
  }
  EXPECT_EQ(capture.Lines().size(), static_cast<size_t>(kThreads * kLines));
}

}  // namespace
}  // namespace ml
