#pragma once
// The analytics, remote-configuration and push-message service: its interface, on a stand-in
// of our own that keeps everything on this machine unless a remote address is configured.
//   CloudService::CheckDependencies  the SDK's check-and-fix; answers on a worker thread
//   CloudService::LogEvent / SetUserProperty   events to the analytics sink (platform/analytics.h)
//   CloudService::Fetch              the remote document, from a file or an http(s) address, off
//                                    the calling thread, bounded in size; answers on a worker
//                                    thread
//   CloudService token and message listeners   push messages; called on whatever thread delivers
// The document itself is handed back as bytes: what its keys mean is the game's business.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ml {

enum class DependencyStatus {
  Available,
  UnavailableDisabled,
  UnavailableMissing,
  UnavailableOther
};
enum class FetchStatus { Success, Failure, Throttled, Pending };

/// "Available", "UnavailableDisabled", ...
const char* DependencyStatusName(DependencyStatus s);
const char* FetchStatusName(FetchStatus s);

/// Where the remote document comes from: a file when set, else an address; neither: no fetch.
struct RemoteSource {
  std::filesystem::path file;
  std::string url;
  size_t maxBytes = 256 * 1024;
};

struct FetchResult {
  FetchStatus status = FetchStatus::Failure;
  std::string document;
  std::string error;
};

class CloudService {
 public:
  using Params = std::vector<std::pair<std::string, std::string>>;

  /// Starts the dependency check; `done` runs once on a worker thread.
  static void CheckDependencies(std::function<void(DependencyStatus)> done);
  /// What the next checks answer (tests); Available unless set.
  static void SetDependencyResult(DependencyStatus s);

  static void LogEvent(const std::string& name, Params params = {});
  static void SetUserProperty(const std::string& name, const std::string& value);

  /// Reads the document from `source`; `done` runs once on a worker thread.
  static void Fetch(RemoteSource source, std::function<void(FetchResult)> done);
  /// Reads a file of at most `maxBytes`; false with `error` set otherwise. Any thread.
  static bool ReadBounded(const std::filesystem::path& file, size_t maxBytes, std::string& out,
                          std::string& error);

  /// Push-message listeners (nullptr removes). Tokens and messages reach them on the thread
  /// that delivers them.
  static void SetTokenListener(std::function<void(std::string token)> listener);
  static void SetMessageListener(std::function<void(std::string from, Params data)> listener);
  /// Enables registration: a token is issued on a worker thread.
  static void RegisterForPush();
  /// Hands a token or a message to the listeners (the stand-in's own, tests, tools).
  static void DeliverToken(std::string token);
  static void DeliverMessage(std::string from, Params data);

  /// Joins the worker threads (tests, shutdown).
  static void Join();
};

}  // namespace ml
