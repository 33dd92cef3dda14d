/*
 * Gives tests a game of their own to steer with text commands and helpers to read the JSON
 * answers. Ok and Fails run a command, decode the answer and check its "ok" flag; the other
 * helpers build on Ok or pick values out of what it returned. A failed check is recorded with the
 * command or key and the test goes on, because GoogleTest's ASSERT macros cannot be used in
 * functions that return a value.
 */
#pragma once
// Drives the real game headless, in-process, through the driver's commands.
#include <gtest/gtest.h>

#include <string>

#include "app/Driver.h"
#include "core/JsonDecoder.h"

namespace ml::testing {

class DriverTest : public ::testing::Test {
 protected:
  explicit DriverTest(GameOptions options = {}) : driver(std::move(options)) {}

  /// Runs a command that must succeed and returns its decoded answer.
  JsonValue Ok(const std::string& line) {
    const std::string answer = driver.Execute(line);
    JsonDecoder decoder;
    JsonValue v = decoder.DecodeText(answer);
    EXPECT_EQ(decoder.errorMessage, "") << line << " -> " << answer;
    const JsonValue* ok = v.Find("ok");
    EXPECT_TRUE(ok && ok->IsBool() && ok->AsBool()) << line << " -> " << answer;
    return v;
  }
  /// Runs a command that must fail; returns the error text.
  std::string Fails(const std::string& line) {
    const std::string answer = driver.Execute(line);
    JsonDecoder decoder;
    JsonValue v = decoder.DecodeText(answer);
    const JsonValue* ok = v.Find("ok");
    // The flag must be present and false, so an answer that cannot be decoded does not pass as a
    // refusal.
    EXPECT_TRUE(ok && ok->IsBool() && !ok->AsBool()) << line << " -> " << answer;
    const JsonValue* err = v.Find("error");
    return err && err->IsString() ? err->AsString() : "";
  }
  JsonValue State() { return Ok("state"); }
  static double Num(const JsonValue& v, const char* key) {
    const JsonValue* m = v.Find(key);
    EXPECT_TRUE(m && m->IsNumber()) << key;
    return m && m->IsNumber() ? m->AsDouble() : 0;
  }
  static bool HasPanel(const JsonValue& state, const std::string& name) {
    const JsonValue* panels = state.Find("panels");
    // A state without the list counts as the panel not being shown.
    if (!panels || !panels->IsArray()) return false;
    for (const JsonValue& p : panels->AsArray())
      if (p.IsString() && p.AsString() == name) return true;
    return false;
  }
  std::vector<std::string> EventNames() {
    std::vector<std::string> out;
    // Held in a local because the loop walks an array inside it; a temporary could be gone before
    // the first pass.
    JsonValue v = Ok("events");
    for (const JsonValue& e : v.Find("events")->AsArray())
      out.push_back(e.Find("name")->AsString());
    return out;
  }

  Driver driver;
};

}  // namespace ml::testing
