#pragma once
// The headless driver: one command a line in, exactly one line of JSON out per command.
// Its commands and state fields only ever grow; see docs/driver.md.
#include <iosfwd>
#include <string>

#include "app/GameApp.h"

namespace ml {

class Driver {
 public:
  explicit Driver(GameOptions options);
  /// Runs one command line; returns its JSON answer, or "" for blank and comment lines.
  std::string Execute(const std::string& line);
  /// Reads commands until end of input or `quit`; answers go to `out`. Returns the exit code.
  int Run(std::istream& in, std::ostream& out);
  bool quitRequested() const { return quit_; }
  GameApp& app() { return app_; }

 private:
  std::string Boot();
  std::string State();
  std::string Find(const std::string& name);
  std::string Press(const std::string& name);
  std::string Kill();
  std::string Events();
  std::string Get(const std::string& key);

  GameApp app_;
  bool booted_ = false;
  bool quit_ = false;
};

}  // namespace ml
