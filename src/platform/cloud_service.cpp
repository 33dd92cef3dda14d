/*
 * Serves requests for the rest of the program, mostly by starting a worker thread that hands its
 * answer to a callback. One object, built on the first call to S(), holds the dependency answer,
 * the two push listeners and the started threads, and one mutex guards them. File reads,
 * dependency answers and token issue go through its Run, while address fetches go to Http::Send
 * and events straight to Analytics::Record. Finished threads stay in the list until Join or the
 * object's destruction collects them.
 */
#include "platform/cloud_service.h"

#include <fstream>
#include <list>
#include <mutex>
#include <thread>

#include "platform/analytics.h"
#include "platform/device.h"
#include "platform/http.h"
#include "platform/log.h"

namespace ml {

namespace {

struct Service {
  std::mutex lock;
  DependencyStatus dependencies = DependencyStatus::Available;
  std::function<void(std::string)> tokenListener;
  std::function<void(std::string, CloudService::Params)> messageListener;
  std::list<std::thread> threads;
  ~Service() { JoinAll(); }
  // Takes the mutex itself, and std::mutex is not recursive, so a caller must end its own hold
  // first, as CheckDependencies does with its inner scope.
  void Run(std::function<void()> work) {
    std::lock_guard<std::mutex> hold(lock);
    threads.emplace_back(std::move(work));
  }
  // The list is swapped out and joined without the mutex, because a worker such as the token
  // issuer needs that mutex to finish and would deadlock otherwise. A thread started after the
  // swap stays listed for the next call. This must not be called from a listed worker, since a
  // thread cannot join itself.
  void JoinAll() {
    std::list<std::thread> all;
    {
      std::lock_guard<std::mutex> hold(lock);
      all.swap(threads);
    }
    for (std::thread& t : all)
      if (t.joinable()) t.join();
  }
};
Service& S() {
  static Service s;
  return s;
}

}  // namespace

const char* DependencyStatusName(DependencyStatus s) {
  switch (s) {
    case DependencyStatus::Available:
      return "Available";
    case DependencyStatus::UnavailableDisabled:
      return "UnavailableDisabled";
    case DependencyStatus::UnavailableMissing:
      return "UnavailableMissing";
    case DependencyStatus::UnavailableOther:
      return "UnavailableOther";
  }
  return "?";
}

const char* FetchStatusName(FetchStatus s) {
  switch (s) {
    case FetchStatus::Success:
      return "Success";
    case FetchStatus::Failure:
      return "Failure";
    case FetchStatus::Throttled:
      return "Throttled";
    case FetchStatus::Pending:
      return "Pending";
  }
  return "?";
}

void CloudService::CheckDependencies(std::function<void(DependencyStatus)> done) {
  DependencyStatus result;
  {
    std::lock_guard<std::mutex> hold(S().lock);
    result = S().dependencies;
  }
  // The answer is fixed before the worker starts, so a later SetDependencyResult does not change a
  // check already under way.
  S().Run([done = std::move(done), result] {
    if (done) done(result);
  });
}

void CloudService::SetDependencyResult(DependencyStatus s) {
  std::lock_guard<std::mutex> hold(S().lock);
  S().dependencies = s;
}

void CloudService::LogEvent(const std::string& name, Params params) {
  Analytics::Record("analytics", name, std::move(params));
}

void CloudService::SetUserProperty(const std::string& name, const std::string& value) {
  Analytics::Record("analytics", "user_property", {{name, value}});
}

bool CloudService::ReadBounded(const std::filesystem::path& file, size_t maxBytes, std::string& out,
                               std::string& error) {
  out.clear();
  std::error_code ec;
  const auto st = std::filesystem::status(file, ec);
  if (ec || !std::filesystem::is_regular_file(st)) {
    error = "not a readable file: " + file.string();
    return false;
  }
  const auto size = std::filesystem::file_size(file, ec);
  // The limit is inclusive: with maxBytes at 100, a file of 100 bytes passes and one of 101 fails
  // before it is opened.
  if (ec || size > maxBytes) {
    error = file.string() + " is larger than " + std::to_string(maxBytes) + " bytes";
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot open " + file.string();
    return false;
  }
  // Sized from the measured length, then cut to what was really read: a file that shrank from 100
  // bytes to 60 in between yields 60 bytes and still succeeds.
  out.resize(static_cast<size_t>(size));
  in.read(out.data(), static_cast<std::streamsize>(size));
  out.resize(static_cast<size_t>(in.gcount()));
  // The file may have grown between the size check and the read: never take more.
  if (in.peek() != std::char_traits<char>::eof()) {
    error = file.string() + " grew past " + std::to_string(maxBytes) + " bytes while read";
    out.clear();
    return false;
  }
  return true;
}

void CloudService::Fetch(RemoteSource source, std::function<void(FetchResult)> done) {
  if (!source.file.empty()) {
    S().Run([source = std::move(source), done = std::move(done)] {
      FetchResult r;
      if (ReadBounded(source.file, source.maxBytes, r.document, r.error)) {
        r.status = FetchStatus::Success;
      } else {
        r.status = FetchStatus::Failure;
      }
      if (done) done(std::move(r));
    });
    return;
  }
  if (source.url.empty()) {
    // With neither a file nor an address, the result keeps its default Failure status. It is still
    // delivered from a worker, as a file's result is, so the callback does not run inside Fetch.
    S().Run([done = std::move(done)] {
      FetchResult r;
      r.error = "no remote configuration source in the settings";
      if (done) done(std::move(r));
    });
    return;
  }
  HttpRequest req;
  req.url = source.url;
  req.maxBytes = source.maxBytes;
  Http::Send(std::move(req), [done = std::move(done)](HttpResponse resp) {
    FetchResult r;
    r.status = resp.ok ? FetchStatus::Success : FetchStatus::Failure;
    r.error = resp.error;
    // The body is passed on even when the request failed, so a callback has to look at status
    // before using document.
    r.document = std::move(resp.body);
    if (done) done(std::move(r));
  });
}

void CloudService::SetTokenListener(std::function<void(std::string)> listener) {
  std::lock_guard<std::mutex> hold(S().lock);
  S().tokenListener = std::move(listener);
}

void CloudService::SetMessageListener(std::function<void(std::string, Params)> listener) {
  std::lock_guard<std::mutex> hold(S().lock);
  S().messageListener = std::move(listener);
}

void CloudService::RegisterForPush() {
  // The stand-in has no push server: it issues a token of its own, as registration would.
  S().Run([] { DeliverToken("local-" + Device::NewUuid()); });
}

void CloudService::DeliverToken(std::string token) {
  // The listener is copied under the mutex and called after its release, so it can replace or
  // remove itself without deadlock. With no listener set, the token is dropped.
  std::function<void(std::string)> l;
  {
    std::lock_guard<std::mutex> hold(S().lock);
    l = S().tokenListener;
  }
  if (l) l(std::move(token));
}

void CloudService::DeliverMessage(std::string from, Params data) {
  std::function<void(std::string, Params)> l;
  {
    std::lock_guard<std::mutex> hold(S().lock);
    l = S().messageListener;
  }
  if (l) l(std::move(from), std::move(data));
}

void CloudService::Join() {
  S().JoinAll();
}

}  // namespace ml
