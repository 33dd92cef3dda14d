/*
 * Checks the launch counter, the picture cache on disk, downloads into that cache and screenshots.
 * A picture's address is turned into an id, the id into a file path, and the path is where the
 * picture is saved and loaded, so the id check guards the file access behind it. Downloads and
 * screenshots finish on later frames, which is why frames are run before results are read. The
 * data folder is global state, set to a temporary folder for each test and cleared afterwards.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "local_server.h"
#include "platform/picture.h"
#include "platform/ui.h"
#include "services/SDKManager.h"
#include "services_fixture.h"

namespace ml {
namespace {

using testing::LocalServer;
using testing::Reply;
using testing::SeenRequest;

// Builds an opaque picture of four bytes per pixel whose colours depend on the position, so
// swapped rows or columns would show. The pixel at x=1, y=0 is 255, 10, 0, 255. The factor of 10
// fits a byte for sides of up to 26.
Picture Checker(int w, int h) {
  Picture p{w, h, 4, {}};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t v = (x + y) % 2 ? 255 : 0;
      p.pixels.insert(p.pixels.end(),
                      {v, static_cast<uint8_t>(x * 10), static_cast<uint8_t>(y * 10), 255});
    }
  return p;
}

class SDKManagerTest : public testing::ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    folder_ = std::filesystem::temp_directory_path() / ("ml_cache_" + std::to_string(::getpid()));
    // Removes what an interrupted run with the same process id may have left, so that the cache
    // starts empty.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    Device::SetDataFolder(folder_);
  }
  // The base tear-down runs while the folder still exists; after that the global setting is
  // cleared and the files are removed.
  void TearDown() override {
    ServicesTest::TearDown();
    Device::SetDataFolder({});
    std::filesystem::remove_all(folder_);
  }
  // Stands for one launch of the app. A test that launches again drops the scene first, while the
  // store keeps its values.
  SDKManager& Boot() {
    GameObject& o = NewScene().CreateObject("Services");
    o.AddComponent<MainThreadDispatcher>();
    return o.AddComponent<SDKManager>();
  }
  std::filesystem::path folder_;
};

TEST_F(SDKManagerTest, LaunchesAreCountedAndHeldAtTheIntLimit) {
  Boot();
  EXPECT_EQ(SDKManager::globalCountPlay, 1);
  scene_.reset();
  Boot();
  EXPECT_EQ(PlayerPrefs::GetInt("mem_gl_count_play", 0), 2);
  scene_.reset();
  // One more launch would overflow the int, so the count has to stay at the limit.
  PlayerPrefs::SetInt("mem_gl_count_play", INT_MAX);
  Boot();
  EXPECT_EQ(SDKManager::globalCountPlay, INT_MAX);
}

TEST_F(SDKManagerTest, IdsComeFromTheAddressAndOnlyOurOwnIdsReachAPath) {
  const std::string url = "https://example.com/icons/a.png?s=1";
  const std::string id = SDKManager::createIdImgFromUrl(url);
  EXPECT_EQ(id, SDKManager::createIdImgFromUrl(url));
  EXPECT_EQ(id.find('/'), std::string::npos);
  EXPECT_EQ(SDKManager::Base64("any carnal pleas"), "YW55IGNhcm5hbCBwbGVhcw==");
  EXPECT_EQ(SDKManager::Base64("\xff\xff\xff"), "////");
  // The full Base64 text would be "////YQ==". Slashes are left out of an id because it becomes
  // part of a file name, which leaves "YQ==". The literal is split so that the "a" is not read as
  // part of the hex escape.
  EXPECT_EQ(SDKManager::createIdImgFromUrl("\xff\xff\xff"
                                           "a"),
            "YQ==");
  EXPECT_EQ(SDKManager::getPathFromIdImg(id), folder_.string() + "/image_" + id + ".dat");
  // An id with a character outside the expected set gives an empty path. The explicit length of 3
  // keeps the zero byte inside the last string, which would otherwise end at "a".
  for (const std::string& bad :
       {std::string(""), std::string(".."), std::string("../../etc/passwd"), std::string("a/b"),
        std::string("a\\b"), std::string("a b"), std::string("a\0b", 3)})
    EXPECT_EQ(SDKManager::getPathFromIdImg(bad), "") << bad;
  // The characters are all acceptable here, so the single one beyond the maximum length is the
  // reason for refusal.
  EXPECT_EQ(SDKManager::getPathFromIdImg(std::string(SDKManager::kMaxIdLength + 1, 'A')), "");
  EXPECT_FALSE(SDKManager::checkTextureInLocal("../../etc/passwd"));
}

TEST_F(SDKManagerTest, PicturesRoundTripThroughTheCacheAndMissingOrDamagedFilesGiveNothing) {
  const std::string id = SDKManager::createIdImgFromUrl("https://example.com/p.png");
  EXPECT_FALSE(SDKManager::checkTextureInLocal(id));
  EXPECT_FALSE(SDKManager::LoadTextureInLocal(id, 4, 4).has_value());
  const Picture p = Checker(3, 2);
  ASSERT_TRUE(SDKManager::SaveTextureInLocal(p, id));
  EXPECT_TRUE(SDKManager::checkTextureInLocal(id));
  // A size of 0 by 0 asks for the picture as it was stored, which allows an exact comparison of
  // the pixels.
  const auto back = SDKManager::LoadTextureInLocal(id, 0, 0);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->width, 3);
  EXPECT_EQ(back->pixels, p.pixels);
  // Any other size scales the result: the stored 3 by 2 picture comes back as 6 by 4.
  const auto scaled = SDKManager::LoadTextureInLocal(id, 6, 4);
  ASSERT_TRUE(scaled.has_value());
  EXPECT_EQ(scaled->width, 6);
  EXPECT_EQ(scaled->height, 4);

  // The file still exists, so this exercises the decoder's failure and not the missing-file case
  // above.
  std::ofstream(SDKManager::getPathFromIdImg(id), std::ios::trunc) << "not a png";
  EXPECT_FALSE(SDKManager::LoadTextureInLocal(id, 0, 0).has_value());
  EXPECT_FALSE(SDKManager::SaveTextureInLocal(Picture{}, id));
  Device::SetDataFolder({});
  EXPECT_FALSE(SDKManager::SaveTextureInLocal(p, id)) << "no data folder: nothing is written";
}

TEST(PictureCodec, APngThatClaimsAHugeSizeIsRefusedBeforeDecoding) {
  std::string png;
  ASSERT_TRUE(EncodePng(Checker(2, 2), png));
  // Width in the header (bytes 16..19) raised to 100000; the checksum no longer matters to
  // the size check, which comes first.
  png[16] = 0;
  // The width is stored with its highest byte first: 1 * 65536 + 134 * 256 + 160 = 100000.
  png[17] = 0x01;
  png[18] = static_cast<char>(0x86);
  png[19] = static_cast<char>(0xA0);
  Picture out;
  std::string error;
  EXPECT_FALSE(DecodePng(png, out, &error));
  EXPECT_TRUE(out.empty());
  // Just the eight-byte signature, with no header after it to read a size from.
  EXPECT_FALSE(DecodePng(std::string("\x89PNG\r\n\x1a\n", 8), out, &error));
}

TEST_F(SDKManagerTest, DownloadsAreCachedShownAndErrorsOnlyLogged) {
  std::string png;
  ASSERT_TRUE(EncodePng(Checker(4, 4), png));
  LocalServer server([&](const SeenRequest& r) {
    if (r.target == "/icon.png") return Reply{200, png, "image/png"};
    if (r.target == "/junk.png") return Reply{200, "junk", "image/png"};
    return Reply{404, ""};
  });
  SDKManager& m = Boot();
  std::vector<std::string> ids;
  m.DownloadImageWithCB(server.Url("/icon.png"), [&](std::string id) { ids.push_back(id); });
  m.DownloadImageWithCB(server.Url("/missing.png"), [&](std::string id) { ids.push_back(id); });
  Settle();
  // Both downloads have ended by now; the missing picture leaves no entry in the list, so a caller
  // cannot count on being called back.
  ASSERT_EQ(ids.size(), 1u) << "an error does not call back";
  EXPECT_EQ(ids[0], SDKManager::createIdImgFromUrl(server.Url("/icon.png")));
  EXPECT_TRUE(SDKManager::checkTextureInLocal(ids[0]));

  // A reply that is not a picture reports its id but caches nothing.
  m.DownloadImageWithCB(server.Url("/junk.png"), [&](std::string id) { ids.push_back(id); });
  Settle();
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_FALSE(SDKManager::checkTextureInLocal(ids[1]));

  GameObject& holder = scene_->CreateObject("Icon");
  Image& img = holder.AddComponent<Image>();
  m.DownloadImage(img, server.Url("/icon.png"));
  Settle();
  // The image holds the name of a sprite made at run time, and the picture itself is found by
  // looking up that name.
  ASSERT_NE(RuntimeSprites::Find(img.sprite), nullptr) << img.sprite;
  EXPECT_EQ(RuntimeSprites::Find(img.sprite)->width, 4);
}

TEST_F(SDKManagerTest, ScreenshotReportsTheFrameOrAnEmptyPictureWhenNoneCanBeRead) {
  SDKManager& m = Boot();
  int calls = 0;
  Picture got;
  m.Screenshot([&](const Picture& p) {
    ++calls;
    got = p;
  });
  EXPECT_EQ(calls, 0) << "the frame is read at its end, not at once";
  Settle();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(got.empty());

  // Installs a frame source for the second screenshot. Without one, the first call still answered,
  // with an empty picture.
  FrameCapture::Set([](Picture& out) {
    out = Checker(2, 3);
    return true;
  });
  m.Screenshot([&](const Picture& p) {
    ++calls;
    got = p;
  });
  Settle();
  // The source is shared by the whole process, so it is removed before the checks and cannot reach
  // other tests.
  FrameCapture::Set(nullptr);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(got.width, 2);
  // The source supplies four channels and the screenshot drops alpha, so the 2 by 3 frame takes 2
  // * 3 * 3 = 18 bytes.
  EXPECT_EQ(got.channels, 3) << "24-bit RGB";
  EXPECT_EQ(got.pixels.size(), 2u * 3u * 3u);
}

}  // namespace
}  // namespace ml
