// The browser store's item text (platform/web/WebStore.h): every value must come back exactly,
// whatever bytes its key and text hold, and a damaged item must be refused whole.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/web/WebStore.h"

namespace ml::web {
namespace {

// Checks that the store's text form survives a round trip, that damaged text is rejected as a
// whole, and how a store behaves when it cannot write. The first two tests need no storage: they
// pass a StoreTable through the static Encode and Decode and compare the result. The last one
// drives a WebStore object, and its steps depend on their order, because the failure count and the
// pending notice carry over from call to call.
TEST(WebStoreText, EveryKindAndAnyBytesComeBackExactly) {
  StoreTable table;
  // The explicit length of 8 keeps the bytes after the embedded zero, where a plain literal would
  // stop at "a".
  const std::string bytes("a\0b:\xff\n9:", 8);
  table.Put("level", int32_t{7});
  table.Put("min", std::numeric_limits<int32_t>::min());
  table.Put("volume", 0.1f);
  table.Put("negzero", -0.0f);
  table.Put("tiny", std::numeric_limits<float>::denorm_min());
  table.Put("nan", std::numeric_limits<float>::quiet_NaN());
  table.Put("empty", std::string());
  table.Put(bytes, bytes);
  table.Put("", std::string("12:34"));

  StoreTable back;
  ASSERT_TRUE(WebStore::Decode(WebStore::Encode(table), back));
  ASSERT_EQ(back.Keys(), table.Keys());
  EXPECT_EQ(std::get<int32_t>(*back.Find("min")), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(std::get<float>(*back.Find("volume")), 0.1f);
  // -0.0f == 0.0f holds, so only the sign bit can show that the minus survived.
  EXPECT_TRUE(std::signbit(std::get<float>(*back.Find("negzero"))));
  EXPECT_EQ(std::get<float>(*back.Find("tiny")), std::numeric_limits<float>::denorm_min());
  EXPECT_TRUE(std::isnan(std::get<float>(*back.Find("nan"))));
  EXPECT_EQ(std::get<std::string>(*back.Find("empty")), "");
  EXPECT_EQ(std::get<std::string>(*back.Find(bytes)), bytes);
  EXPECT_EQ(std::get<std::string>(*back.Find("")), "12:34");
}

TEST(WebStoreText, DamagedTextIsRefusedWhole) {
  StoreTable table;
  table.Put("a", int32_t{1});
  table.Put("b", std::string("two"));
  const std::string good = WebStore::Encode(table);
  // Among the cases are a missing last byte, a trailing extra one, an unknown kind letter, a value
  // too big for int32_t, a negative length and a length of 5 with three bytes left.
  for (const std::string& bad : std::vector<std::string>{
           good.substr(0, good.size() - 1), good + "x", "i1:a1:", "i1:a2:1x", "q1:a1:1",
           "i99999999999:a1:1", "f1:a5:1e+10", "i1:a11:99999999999", "t-1:a1:b", "t1:a5:abc"}) {
    StoreTable into;
    into.Put("kept", int32_t{5});
    EXPECT_FALSE(WebStore::Decode(bad, into)) << bad;
    EXPECT_EQ(into.size(), 1u) << "nothing of a refused text is added: " << bad;
  }
}

TEST(WebStore, WithoutBrowserStorageValuesLiveInMemoryAndTheFailureIsTold) {
  WebStore store("test.item");  // natively there is no localStorage: nothing read, writes refused
  store.SetInt("level", 3);
  EXPECT_EQ(store.GetInt("level", 0), 3);
  EXPECT_EQ(store.failedWrites(), 1);
  store.SetInt("level", 3);  // unchanged: no new failure, though the old one is retried
  EXPECT_EQ(store.failedWrites(), 1);
  auto notice = store.TakeNotice();
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->kind, StoreNotice::Kind::NotSaving);
  // This write is refused as well, yet must not raise a second notice.
  store.SetString("name", "x");
  EXPECT_FALSE(store.TakeNotice()) << "told once";
}

}  // namespace
}  // namespace ml::web
