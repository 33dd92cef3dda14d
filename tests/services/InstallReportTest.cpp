/*
 * Checks when the install report is sent, how often it is repeated and what it carries, using a
 * local server that counts requests. Two kinds of state matter: the state of one run, which a
 * simulated launch clears, and the stored attempt counter, which survives launches and decides
 * whether anything more is sent. An accepted report stores 10, three refusals store 3, and an
 * error leaves the counter alone so that the next launch tries again.
 */
#include <gtest/gtest.h>

#include "local_server.h"
#include "services/LogInstallApi.h"
#include "services/ServiceSettings.h"
#include "services_fixture.h"

namespace ml {
namespace {

using testing::LocalServer;
using testing::Reply;
using testing::SeenRequest;

class InstallReportTest : public testing::ServicesTest {
 protected:
  // The API object is a singleton shared by the tests, so its run state is cleared here and again
  // in TearDown. The stored values are the three that end up in the query: identifier, country and
  // package name.
  void SetUp() override {
    ServicesTest::SetUp();
    api().ResetRun();
    PlayerPrefs::SetString("key_ads_identify", "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
    PlayerPrefs::SetString("mem_countryCode", "vn");
    PlayerPrefs::SetString(ServiceSettings::kPackageName, "com.marchlight.game_test");
  }
  void TearDown() override {
    api().ResetRun();
    ServicesTest::TearDown();
  }
  static LogInstallApi& api() { return LogInstallApi::Instance(); }
  // A launch: the run's state starts again, the store stays.
  void Launch() {
    api().ResetRun();
    api().check();
    Settle();
  }
  // Reads the stored counter, with 0 standing for a report that was never answered.
  int Attempts() { return PlayerPrefs::GetInt("key_is_check_install", 0); }
};

TEST_F(InstallReportTest, AcceptedOnceThenNeverAgainWithTheValuesInTheQuery) {
  LocalServer server([](const SeenRequest&) {
    return Reply{200, R"({"message":"ok","status":1})"};
  });
  PlayerPrefs::SetString(ServiceSettings::kInstallUrl, server.Url("/api/trackinginstall?"));
  Launch();
  ASSERT_EQ(server.Count(), 1u);
  // The configured address already ends in "?", so the first parameter follows directly with no
  // separator in front of it.
  EXPECT_EQ(server.Seen()[0].target,
            "/api/trackinginstall?package_name=com.marchlight.game_test"
            "&idfa=0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d&country=vn");
  EXPECT_EQ(Attempts(), 10);
  Launch();
  Launch();
  EXPECT_EQ(server.Count(), 1u) << "later launches send nothing";
}

// A readable reply with status 0 is a refusal and is retried within the same launch. After the
// third one the stored 3 keeps the next launch silent.
TEST_F(InstallReportTest, RefusedThreeTimesInTheFirstRunThenNothingInLaterRuns) {
  LocalServer server([](const SeenRequest&) { return Reply{200, R"({"status":0})"}; });
  PlayerPrefs::SetString(ServiceSettings::kInstallUrl, server.Url("/api/trackinginstall"));
  Launch();
  EXPECT_EQ(server.Count(), 3u);
  EXPECT_EQ(Attempts(), 3);
  Launch();
  EXPECT_EQ(server.Count(), 3u);
}

TEST_F(InstallReportTest, ANetworkOrReplyErrorWaitsForTheNextLaunchThenSucceeds) {
  const struct {
    const char* what;
    Reply first;
  } cases[] = {
      {"server error", Reply{500, "oops"}},
      {"not JSON", Reply{200, "<html>"}},
      {"status of the wrong kind", Reply{200, R"({"status":"1"})"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The case before ended with an accepted report and a stored 10, which would silence this one
    // if the counter were not set back.
    PlayerPrefs::SetInt("key_is_check_install", 0);
    int calls = 0;
    LocalServer server([&](const SeenRequest&) {
      // Only the first request gets the faulty reply; the second, from the next launch, is
      // accepted.
      return ++calls == 1 ? c.first : Reply{200, R"({"status":1})"};
    });
    PlayerPrefs::SetString(ServiceSettings::kInstallUrl, server.Url("/api/trackinginstall?"));
    Launch();
    api().check();  // later in the same run: still in flight as far as this run knows
    Settle();
    // The second check() in the same run must not send again, although the first request has
    // already failed.
    EXPECT_EQ(server.Count(), 1u);
    EXPECT_EQ(Attempts(), 0) << "an error is not an attempt";
    Launch();
    EXPECT_EQ(server.Count(), 2u);
    EXPECT_EQ(Attempts(), 10);
  }
}

TEST_F(InstallReportTest, NothingIsSentWithoutAnIdentifierOrAnAddressOrOverPlainHttpElsewhere) {
  LocalServer server([](const SeenRequest&) { return Reply{200, R"({"status":1})"}; });
  PlayerPrefs::SetString(ServiceSettings::kInstallUrl, server.Url("/api/trackinginstall?"));
  // The server address is valid throughout this loop, so the identifier alone is what stops the
  // request.
  for (const char* id : {"", "abc", "00000000-0000-0000-0000-000000000000", "a&b=c"}) {
    PlayerPrefs::SetString("key_ads_identify", id);
    Launch();
  }
  EXPECT_EQ(server.Count(), 0u);
  PlayerPrefs::SetString("key_ads_identify", "0a1b2c3d-4e5f");
  PlayerPrefs::SetString(ServiceSettings::kInstallUrl, "");
  Launch();
  PlayerPrefs::SetString(ServiceSettings::kInstallUrl, "http://example.com/api/trackinginstall?");
  Launch();
  EXPECT_EQ(server.Count(), 0u);
  // The server's count cannot show a request sent to another host, so the API's own counter is
  // checked as well.
  EXPECT_EQ(api().requestsSent, 0);
}

TEST_F(InstallReportTest, QueryValuesAreEscapedOnTheWire) {
  LocalServer server([](const SeenRequest&) { return Reply{200, "{}"}; });
  // The base address already has a query, so the parameters are joined with "&". Escaping keeps
  // "&", "=" and "#" inside a value from being read as separators: "x=y#z" becomes "x%3Dy%23z".
  const std::string url =
      LogInstallApi::ReportUrl(server.Url("/t?src=x"), "a b&c", "x=y#z", "\xc3\xa9/");
  EXPECT_EQ(url, server.Url("/t?src=x&package_name=a%20b%26c&idfa=x%3Dy%23z&country=%C3%A9%2F"));
  bool done = false;
  ApiManager::getRequest(url, [&](bool, std::string) { done = true; });
  ASSERT_TRUE(WaitFor([&] { return done; }));
  ASSERT_EQ(server.Count(), 1u);
  // Compares what the server received, which shows that the escapes are neither undone nor applied
  // twice on the way.
  EXPECT_EQ(server.Seen()[0].target,
            "/t?src=x&package_name=a%20b%26c&idfa=x%3Dy%23z&country=%C3%A9%2F");
}

}  // namespace
}  // namespace ml
