// A headless run must not load the window's libraries: they cost start-up time and tie bots
// and servers to a desktop stack.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

TEST(HeadlessProcess, LoadsNoWindowSoundOrGlLibrary) {
  const std::string cmd = "printf 'boot\\nframes 2\\nstate\\n' | LD_DEBUG=libs " +
                          std::string(ML_MARCHLIGHT_EXE) + " --headless 2>&1 >/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string loaded;
  char buf[4096];
  while (fgets(buf, sizeof buf, p))
    if (std::string line = buf; line.find("calling init:") != std::string::npos) loaded += line;
  ASSERT_EQ(pclose(p), 0);
  ASSERT_NE(loaded.find("libc.so"), std::string::npos) << "LD_DEBUG gave nothing to check";
  for (const char* lib : {"libSDL2", "libX11", "libpulse", "libGL", "libEGL", "libasound",
                          "libwayland", "marchlight_desktop"})
    EXPECT_EQ(loaded.find(lib), std::string::npos) << lib << " was loaded:\n" << loaded;
}

}  // namespace
